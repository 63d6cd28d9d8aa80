/*
 * Finds an sRGB colour for an HCT request and supplies the standard CAM16 viewing conditions that
 * both the solver and hct.cpp read. solveHct first handles greys directly and otherwise turns the
 * tone into Y. It then tries findResultByJ and falls back to bisectToLimit when that returns the 0
 * sentinel. The viewing conditions and the critical-plane table are each built lazily once, in
 * function-local statics, on first use.
 */
#include "platform/toolkit/color/hct_solver.h"

#include "platform/toolkit/color/color_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

// Finding the sRGB colour for a hue, chroma and tone: first Newton's method on CAM16 J along the
// requested hue and chroma; when that leaves the sRGB cube, the colour of the requested hue and Y
// with the highest chroma lies on the cube's surface, found by bisection over the intersection
// of the constant-Y plane with the cube, refined on the planes where an sRGB component rounds.

namespace velmorin::toolkit::color {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double kPi = std::numbers::pi;

// hueOf uses this matrix to carry linear RGB into the adapted space; kLinrgbFromScaledDiscount is
// the matrix findResultByJ uses to come back.
constexpr Mat3 kScaledDiscountFromLinrgb = {{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};

constexpr Mat3 kLinrgbFromScaledDiscount = {{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};

constexpr Vec3 kYFromLinrgb = {0.2126, 0.7152, 0.0722};

constexpr Vec3 kWhitePointD65 = {95.047, 100.0, 108.883};

// Each output is the dot product of the vector with one matrix row, i.e. matrix × column vector,
// whatever the parameter is called.
Vec3 multiply(const Vec3 &row, const Mat3 &matrix)
{
    return {row[0] * matrix[0][0] + row[1] * matrix[0][1] + row[2] * matrix[0][2],
            row[0] * matrix[1][0] + row[1] * matrix[1][1] + row[2] * matrix[1][2],
            row[0] * matrix[2][0] + row[1] * matrix[2][1] + row[2] * matrix[2][2]};
}

double signum(double value)
{
    return value < 0 ? -1.0 : (value == 0 ? 0.0 : 1.0);
}

double lerp(double start, double stop, double amount)
{
    return (1.0 - amount) * start + amount * stop;
}

double sanitizeRadians(double angle)
{
    // Adding 8π first keeps the fmod argument non-negative for any input down to -8π, so the
    // result is in [0, 2π). For example, -π/2 becomes 7.5π, then 1.5π.
    return std::fmod(angle + kPi * 8.0, kPi * 2.0);
}

// Linear RGB (0..100) values where an sRGB component crosses from one 8-bit value to the next.
const std::array<double, 255> &criticalPlanes()
{
    // Entry i is the linear value of sRGB (i + 0.5)/255, using the same curve as math::linearized,
    // so it is the boundary between 8-bit values i and i + 1.
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> result{};
        for (int i = 0; i < 255; ++i) {
            const double normalized = (i + 0.5) / 255.0;
            result[static_cast<std::size_t>(i)] = normalized <= 0.040449936
                                                      ? normalized / 12.92 * 100.0
                                                      : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
        }
        return result;
    }();
    return planes;
}

double chromaticAdaptation(double component)
{
    // The input comes already scaled by kScaledDiscountFromLinrgb, so no viewing-condition factor
    // is applied here, unlike in cam16HueChroma.
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted)
{
    const double adaptedAbs = std::abs(adapted);
    // For |adapted| of 400 or more the ratio turns negative, and the max pins it to 0, so std::pow
    // never sees a negative base.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// CAM16 hue angle, in radians, of a linear RGB colour.
double hueOf(const Vec3 &linrgb)
{
    const Vec3 scaled = multiply(linrgb, kScaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// True when, turning from a in the direction of increasing angle, b comes before c. For a = 350°,
// b = 10° and c = 20° (in radians) the gaps are 20° and 30°, so the result is true.
bool areInCyclicOrder(double a, double b, double c)
{
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// Divides by target - source; bisectToLimit skips axes where the two ends are equal, so this never
// divides by zero there.
double intercept(double source, double mid, double target)
{
    return (mid - source) / (target - source);
}

Vec3 lerpPoint(const Vec3 &source, double t, const Vec3 &target)
{
    return {source[0] + (target[0] - source[0]) * t,
            source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, std::size_t axis)
{
    return lerpPoint(source, intercept(source[axis], coordinate, target[axis]), target);
}

bool isBounded(double x)
{
    return 0.0 <= x && x <= 100.0;
}

constexpr Vec3 kNone = {-1.0, -1.0, -1.0};

// The n-th (0..11) intersection of the plane of luminance y with an edge of the RGB cube, or kNone.
Vec3 nthVertex(double y, int n)
{
    const double kR = kYFromLinrgb[0];
    const double kG = kYFromLinrgb[1];
    const double kB = kYFromLinrgb[2];
    // n picks the free axis and the two fixed ones: 0..3 solve r, 4..7 solve g and 8..11 solve b.
    // Bits of n set the fixed coordinates to 0 or 100. Example: y = 50 and n = 4 fix b = r = 0,
    // giving g ≈ 69.9, a valid vertex.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA;
        const double b = coordB;
        const double r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? Vec3{r, g, b} : kNone;
    }
    if (n < 8) {
        const double b = coordA;
        const double r = coordB;
        const double g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? Vec3{r, g, b} : kNone;
    }
    const double r = coordA;
    const double g = coordB;
    const double b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? Vec3{r, g, b} : kNone;
}

// The two vertices of the constant-y polygon whose edge the target hue crosses.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue)
{
    Vec3 left = kNone;
    Vec3 right = kNone;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        // kNone is the only result with a negative red, since a valid vertex has every coordinate
        // in 0..100.
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = mid;
            right = mid;
            leftHue = midHue;
            rightHue = midHue;
            initialized = true;
            continue;
        }
        // The first valid vertex seeds both ends. The second is always taken, because uncut is
        // still true. After that, a vertex narrows the interval only if its hue lies between
        // leftHue and rightHue. The target's side decides which end it replaces.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

int criticalPlaneBelow(double x)
{
    // Plane i sits at sRGB i + 0.5, so for x = 10.7 the plane below is 10 (10.5) and the plane
    // above is 11 (11.5).
    return static_cast<int>(std::floor(x - 0.5));
}

int criticalPlaneAbove(double x)
{
    return static_cast<int>(std::ceil(x - 0.5));
}

Vec3 bisectToLimit(double y, double targetHue)
{
    const auto segment = bisectToSegment(y, targetHue);
    Vec3 left = segment[0];
    double leftHue = hueOf(left);
    Vec3 right = segment[1];
    // For each axis on which the segment changes, this bisects across the planes where that
    // component rounds to the next 8-bit value. It stops once the two planes are adjacent, or
    // after 8 steps, since 2^8 covers all 255 planes.
    for (std::size_t axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane = 0;
        int rPlane = 0;
        if (left[axis] < right[axis]) {
            lPlane = criticalPlaneBelow(math::trueDelinearized(left[axis]));
            rPlane = criticalPlaneAbove(math::trueDelinearized(right[axis]));
        } else {
            lPlane = criticalPlaneAbove(math::trueDelinearized(left[axis]));
            rPlane = criticalPlaneBelow(math::trueDelinearized(right[axis]));
        }
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
            const double coordinate = criticalPlanes()[static_cast<std::size_t>(mPlane)];
            const Vec3 mid = setCoordinate(left, coordinate, right, axis);
            const double midHue = hueOf(mid);
            // If the target hue lies between the left hue and mid, then mid becomes the right end;
            // otherwise it becomes the left end. Only leftHue is needed for this test, so rightHue
            // is not tracked.
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    // The midpoint of the final segment; at most one 8-bit step per changing axis separates its
    // ends.
    return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

// Newton's method on J for the exact hue and chroma; 0 when the answer is not an sRGB colour.
QRgb findResultByJ(double hueRadians, double chroma, double y)
{
    // Starting guess for J: at L* 50 (Y ≈ 18.4) it gives about 47.2.
    double j = std::sqrt(y) * 11.0;
    const ViewingConditions &vc = ViewingConditions::standard();
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int iteration = 0; iteration < 5; ++iteration) {
        const double jNormalized = j / 100.0;
        // Guards the division when chroma or J is zero, which gives a grey.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled = {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                             inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = multiply(scaled, kLinrgbFromScaledDiscount);
        // Any negative linear component means the colour is outside the sRGB cube, so 0 tells
        // solveHct to fall back to bisection.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
            return 0;
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1]
                           + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0)
            return 0;
        // The loop accepts once Y is within 0.002 of the target or on the fifth pass. The 100.01
        // limit lets a tiny overshoot through to the clamp in delinearized.
        if (iteration == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            // argbFromLinrgb builds the colour with qRgb, whose alpha is 255, so a real result is
            // never 0 and 0 can act as the failure value.
            return math::argbFromLinrgb(linrgb[0], linrgb[1], linrgb[2]);
        }
        // Newton step on J, using dY/dJ = 2Y/J.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}

ViewingConditions makeStandardViewingConditions()
{
    const Vec3 &white = kWhitePointD65;
    const double adaptingLuminance = 200.0 / kPi * math::yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;

    const double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
    const double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
    const double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;

    // A surround of 2 gives f = 1.0, so c = lerp(0.59, 0.69, 1) = 0.69 and nc = 1.0.
    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    const double nc = f;
    const Vec3 rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    // The background is a grey at L* 50, so n is about 0.184.
    const double n = math::yFromLstar(backgroundLstar) / white[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    const double ncb = nbb;
    const Vec3 rgbAFactors = {std::pow(fl * rgbD[0] * rW / 100.0, 0.42), std::pow(fl * rgbD[1] * gW / 100.0, 0.42),
                              std::pow(fl * rgbD[2] * bW / 100.0, 0.42)};
    const Vec3 rgbA = {400.0 * rgbAFactors[0] / (rgbAFactors[0] + 27.13),
                       400.0 * rgbAFactors[1] / (rgbAFactors[1] + 27.13),
                       400.0 * rgbAFactors[2] / (rgbAFactors[2] + 27.13)};
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    // Positional aggregate initialisation: the values must follow the declaration order of
    // ViewingConditions' members.
    return ViewingConditions{n, aw, nbb, ncb, c, nc, {rgbD[0], rgbD[1], rgbD[2]}, fl, std::pow(fl, 0.25), z};
}

} // namespace

const ViewingConditions &ViewingConditions::standard()
{
    // Built on first call and shared by every later caller; C++ makes this first-use
    // initialisation happen exactly once, even across threads.
    static const ViewingConditions conditions = makeStandardViewingConditions();
    return conditions;
}

QRgb solveHct(double hueDegrees, double chroma, double lstar)
{
    // Near-zero chroma, or a tone at either end, returns the plain grey of that L* without any hue
    // search; for example, lstar 100 gives white.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999)
        return math::argbFromLstar(lstar);
    hueDegrees = math::sanitizeDegrees(hueDegrees);
    const double hueRadians = hueDegrees / 180.0 * kPi;
    const double y = math::yFromLstar(lstar);
    // A non-zero result is an in-gamut colour with the requested chroma. Otherwise bisectToLimit
    // returns the highest-chroma colour of that hue and Y on the cube's surface.
    if (const QRgb exact = findResultByJ(hueRadians, chroma, y); exact != 0)
        return exact;
    const Vec3 linrgb = bisectToLimit(y, hueRadians);
    return math::argbFromLinrgb(linrgb[0], linrgb[1], linrgb[2]);
}

} // namespace velmorin::toolkit::color
