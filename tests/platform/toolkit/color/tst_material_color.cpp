// Checks the colour code against values printed by the reference implementation,
// @material/material-color-utilities 0.4.0 from npm: data/make_reference.mjs, run with node 20 in a
// folder where that package is installed (`npm install @material/material-color-utilities@0.4.0`),
// writes data/material_color_reference.json (`node make_reference.mjs > material_color_reference.json`).
// The schemes are `new SchemeTonalSpot(Hct.fromInt(seed), isDark, 0)` with the package's default
// spec version (2021), read through MaterialDynamicColors.

#include "platform/toolkit/color/color_scheme.h"
#include "platform/toolkit/color/hct.h"
#include "platform/toolkit/color/tonal_palette.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace velmorin::toolkit::color;
using namespace Qt::StringLiterals;

namespace {

// Reads and parses the reference file once, on the first call, into a function-local static, and
// every later call returns a copy of that object. A file that cannot be opened aborts the run with
// qFatal. If the file is not a valid JSON object, the result is empty: schemeRole_data fails on
// that, while the other data functions simply add no rows.
QJsonObject reference()
{
    static const QJsonObject data = [] {
        // The path is built from the VELMORIN_SOURCE_DIR macro, so the test does not depend on its
        // working directory.
        QFile file(QStringLiteral(VELMORIN_SOURCE_DIR "/tests/platform/toolkit/color/data/material_color_reference.json"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot open the reference data: %s", qPrintable(file.errorString()));
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return data;
}

// Drops the first character, reads the rest as base 16 and forces the alpha byte to 0xFF, so
// "#123456" becomes 0xFF123456; any text that does not parse aborts the run.
QRgb parseHex(const QJsonValue &value)
{
    bool ok = false;
    const QRgb rgb = value.toString().mid(1).toUInt(&ok, 16);
    if (!ok)
        qFatal("bad colour in the reference data: %s", qPrintable(value.toString()));
    return 0xFF000000u | rgb;
}

// Eight upper-case hex digits, zero-padded, after a '#', so 0xFF00FF00 prints as "#FF00FF00"; the
// tests compare these strings so that a failure shows both colours.
QString hex(QRgb argb)
{
    return u"#%1"_s.arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

// Maps each role name in the reference data to its ColorScheme field. The test rows store an index
// into this array instead of the field, and schemeRole_data requires each reference scheme to have
// exactly as many roles as this table, so a new role needs an entry here and in the data.
const std::pair<const char *, QRgb ColorScheme::*> kRoles[] = {
    {"primary", &ColorScheme::primary},
    {"onPrimary", &ColorScheme::onPrimary},
    {"primaryContainer", &ColorScheme::primaryContainer},
    {"onPrimaryContainer", &ColorScheme::onPrimaryContainer},
    {"secondary", &ColorScheme::secondary},
    {"onSecondary", &ColorScheme::onSecondary},
    {"secondaryContainer", &ColorScheme::secondaryContainer},
    {"onSecondaryContainer", &ColorScheme::onSecondaryContainer},
    {"tertiary", &ColorScheme::tertiary},
    {"onTertiary", &ColorScheme::onTertiary},
    {"tertiaryContainer", &ColorScheme::tertiaryContainer},
    {"onTertiaryContainer", &ColorScheme::onTertiaryContainer},
    {"error", &ColorScheme::error},
    {"onError", &ColorScheme::onError},
    {"errorContainer", &ColorScheme::errorContainer},
    {"onErrorContainer", &ColorScheme::onErrorContainer},
    {"primaryFixed", &ColorScheme::primaryFixed},
    {"primaryFixedDim", &ColorScheme::primaryFixedDim},
    {"onPrimaryFixed", &ColorScheme::onPrimaryFixed},
    {"onPrimaryFixedVariant", &ColorScheme::onPrimaryFixedVariant},
    {"secondaryFixed", &ColorScheme::secondaryFixed},
    {"secondaryFixedDim", &ColorScheme::secondaryFixedDim},
    {"onSecondaryFixed", &ColorScheme::onSecondaryFixed},
    {"onSecondaryFixedVariant", &ColorScheme::onSecondaryFixedVariant},
    {"tertiaryFixed", &ColorScheme::tertiaryFixed},
    {"tertiaryFixedDim", &ColorScheme::tertiaryFixedDim},
    {"onTertiaryFixed", &ColorScheme::onTertiaryFixed},
    {"onTertiaryFixedVariant", &ColorScheme::onTertiaryFixedVariant},
    {"background", &ColorScheme::background},
    {"onBackground", &ColorScheme::onBackground},
    {"surface", &ColorScheme::surface},
    {"onSurface", &ColorScheme::onSurface},
    {"surfaceVariant", &ColorScheme::surfaceVariant},
    {"onSurfaceVariant", &ColorScheme::onSurfaceVariant},
    {"outline", &ColorScheme::outline},
    {"outlineVariant", &ColorScheme::outlineVariant},
    {"shadow", &ColorScheme::shadow},
    {"scrim", &ColorScheme::scrim},
    {"inverseSurface", &ColorScheme::inverseSurface},
    {"inverseOnSurface", &ColorScheme::inverseOnSurface},
    {"inversePrimary", &ColorScheme::inversePrimary},
    {"surfaceTint", &ColorScheme::surfaceTint},
    {"surfaceDim", &ColorScheme::surfaceDim},
    {"surfaceBright", &ColorScheme::surfaceBright},
    {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest},
    {"surfaceContainerLow", &ColorScheme::surfaceContainerLow},
    {"surfaceContainer", &ColorScheme::surfaceContainer},
    {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
    {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest},
};

// WCAG 2 contrast ratio of two sRGB colours.
double contrastRatio(QRgb a, QRgb b)
{
    // Relative luminance: each component is linearised and weighted, and the weights sum to 1, so
    // black gives 0 and white gives 1.
    const auto luminance = [](QRgb rgb) {
        const auto linear = [](int component) {
            const double c = component / 255.0;
            // Inverse of the sRGB transfer curve: a linear segment near black and a power curve
            // above it; a component of 0 gives 0 and 255 gives 1.
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour always goes on top, so argument order does not matter; the range is 1 for
    // equal colours to 21 for black on white, since (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// Each data function turns the reference file or a fixed table into one row per case, so a failure
// is named by its scheme, seed, role or coordinates.
class TestMaterialColor : public QObject
{
    Q_OBJECT

private slots:
    void schemeRole_data();
    void schemeRole();
    void schemeIgnoresSeedAlpha();
    void schemeContrast_data();
    void schemeContrast();
    void hctFromArgb_data();
    void hctFromArgb();
    void hctFrom_data();
    void hctFrom();
    void hctRoundTripsEverySrgbColour();
    void paletteTone_data();
    void paletteTone();
};

void TestMaterialColor::schemeRole_data()
{
    QTest::addColumn<QRgb>("seed");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("role");
    QTest::addColumn<QRgb>("expected");

    // Each entry holds a seed, a dark flag and a roles object keyed by the names in kRoles.
    const QJsonArray schemes = reference().value(u"schemes"_s).toArray();
    QVERIFY(!schemes.isEmpty());
    for (const QJsonValue &value : schemes) {
        const QJsonObject scheme = value.toObject();
        const QRgb seed = parseHex(scheme.value(u"seed"_s));
        const bool dark = scheme.value(u"dark"_s).toBool();
        const QJsonObject roles = scheme.value(u"roles"_s).toObject();
        // Catches a role that exists only in the data or only in kRoles.
        QCOMPARE(roles.size(), int(std::size(kRoles)));
        for (int role = 0; role < int(std::size(kRoles)); ++role) {
            const QString name = QString::fromLatin1(kRoles[role].first);
            QVERIFY2(roles.contains(name), qPrintable(name));
            // The row name joins the light or dark flag, the seed in hex and the role name, so
            // each row has a distinct name.
            QTest::addRow("%s %s %s", dark ? "dark" : "light", qPrintable(hex(seed)), kRoles[role].first)
                << seed << dark << role << parseHex(roles.value(name));
        }
    }
}

void TestMaterialColor::schemeRole()
{
    QFETCH(QRgb, seed);
    QFETCH(bool, dark);
    QFETCH(int, role);
    QFETCH(QRgb, expected);

    const ColorScheme scheme = dark ? ColorScheme::darkFromSeed(seed) : ColorScheme::lightFromSeed(seed);
    // The member pointer selects the field for this row's role from the freshly built scheme.
    QCOMPARE(hex(scheme.*kRoles[role].second), hex(expected));
}

void TestMaterialColor::schemeIgnoresSeedAlpha()
{
    // The two seeds differ only in their alpha byte, so every role matching shows that the seed's
    // alpha has no effect on the scheme.
    const ColorScheme opaque = ColorScheme::lightFromSeed(0xFFE83E8C);
    const ColorScheme transparent = ColorScheme::lightFromSeed(0x00E83E8C);
    for (const auto &[name, field] : kRoles)
        QVERIFY2(opaque.*field == transparent.*field, name);
}

void TestMaterialColor::schemeContrast_data()
{
    QTest::addColumn<QRgb>("seed");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("foreground");
    QTest::addColumn<int>("background");
    QTest::addColumn<double>("minimum");

    // Looks up a role name in kRoles by linear search; an unknown name aborts with qFatal instead
    // of producing a row with a bad index.
    const auto roleIndex = [](const char *name) {
        for (int role = 0; role < int(std::size(kRoles)); ++role) {
            if (qstrcmp(kRoles[role].first, name) == 0)
                return role;
        }
        qFatal("unknown role %s", name);
    };
    // Text and icons need 4.5:1 on what they are drawn on, outlines 3:1 (WCAG AA).
    const struct
    {
        const char *foreground;
        const char *background;
        double minimum;
    } pairs[] = {
        {"onPrimary", "primary", 4.5},
        {"onPrimaryContainer", "primaryContainer", 4.5},
        {"onSecondary", "secondary", 4.5},
        {"onSecondaryContainer", "secondaryContainer", 4.5},
        {"onTertiary", "tertiary", 4.5},
        {"onTertiaryContainer", "tertiaryContainer", 4.5},
        {"onError", "error", 4.5},
        {"onErrorContainer", "errorContainer", 4.5},
        {"onPrimaryFixed", "primaryFixed", 4.5},
        {"onPrimaryFixedVariant", "primaryFixedDim", 4.5},
        {"onBackground", "background", 4.5},
        {"onSurface", "surface", 4.5},
        {"onSurface", "surfaceContainerHighest", 4.5},
        {"onSurface", "surfaceDim", 4.5},
        {"onSurfaceVariant", "surfaceContainerHighest", 4.5},
        {"inverseOnSurface", "inverseSurface", 4.5},
        {"inversePrimary", "inverseSurface", 3.0},
        {"primary", "surface", 3.0},
        {"outline", "surface", 3.0},
    };
    // Only the seeds and dark flags come from the reference data; the colours that are compared
    // are produced by the code under test in schemeContrast.
    for (const QJsonValue &value : reference().value(u"schemes"_s).toArray()) {
        const QJsonObject scheme = value.toObject();
        const QRgb seed = parseHex(scheme.value(u"seed"_s));
        const bool dark = scheme.value(u"dark"_s).toBool();
        for (const auto &pair : pairs) {
            QTest::addRow("%s %s %s on %s", dark ? "dark" : "light", qPrintable(hex(seed)), pair.foreground,
                          pair.background)
                << seed << dark << roleIndex(pair.foreground) << roleIndex(pair.background) << pair.minimum;
        }
    }
}

void TestMaterialColor::schemeContrast()
{
    QFETCH(QRgb, seed);
    QFETCH(bool, dark);
    QFETCH(int, foreground);
    QFETCH(int, background);
    QFETCH(double, minimum);

    const ColorScheme scheme = dark ? ColorScheme::darkFromSeed(seed) : ColorScheme::lightFromSeed(seed);
    const double ratio = contrastRatio(scheme.*kRoles[foreground].second, scheme.*kRoles[background].second);
    // The failure message shows the actual ratio, so it can be read against the row's minimum.
    QVERIFY2(ratio >= minimum, qPrintable(QString::number(ratio)));
}

void TestMaterialColor::hctFromArgb_data()
{
    QTest::addColumn<QRgb>("argb");
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("tone");

    // Each entry pairs a colour with the hue, chroma and tone expected for it.
    for (const QJsonValue &value : reference().value(u"hct"_s).toArray()) {
        const QJsonObject hct = value.toObject();
        const QRgb argb = parseHex(hct.value(u"argb"_s));
        QTest::addRow("%s", qPrintable(hex(argb))) << argb << hct.value(u"hue"_s).toDouble()
                                                   << hct.value(u"chroma"_s).toDouble()
                                                   << hct.value(u"tone"_s).toDouble();
    }
}

void TestMaterialColor::hctFromArgb()
{
    QFETCH(QRgb, argb);
    QFETCH(double, hue);
    QFETCH(double, chroma);
    QFETCH(double, tone);

    const Hct hct = Hct::fromArgb(argb);
    // The reference values are rounded to six decimals; a hue is meaningless without chroma.
    if (chroma > 0.001)
        QVERIFY2(qAbs(hct.hue() - hue) < 2e-6, qPrintable(QString::number(hct.hue(), 'f', 8)));
    // The same tolerance as for hue, because the reference values carry six decimals.
    QVERIFY2(qAbs(hct.chroma() - chroma) < 2e-6, qPrintable(QString::number(hct.chroma(), 'f', 8)));
    QVERIFY2(qAbs(hct.tone() - tone) < 2e-6, qPrintable(QString::number(hct.tone(), 'f', 8)));
    // Converting the measured coordinates back must give the original colour exactly.
    QCOMPARE(hct.toArgb(), argb);
}

void TestMaterialColor::hctFrom_data()
{
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("tone");
    QTest::addColumn<QRgb>("expected");

    // Each entry gives hue, chroma and tone together with the colour expected when solving for
    // them, which tests Hct::from on its own rather than as a round trip.
    for (const QJsonValue &value : reference().value(u"solved"_s).toArray()) {
        const QJsonObject solved = value.toObject();
        const double hue = solved.value(u"hue"_s).toDouble();
        const double chroma = solved.value(u"chroma"_s).toDouble();
        const double tone = solved.value(u"tone"_s).toDouble();
        QTest::addRow("h%g c%g t%g", hue, chroma, tone) << hue << chroma << tone
                                                        << parseHex(solved.value(u"argb"_s));
    }
}

void TestMaterialColor::hctFrom()
{
    QFETCH(double, hue);
    QFETCH(double, chroma);
    QFETCH(double, tone);
    QFETCH(QRgb, expected);

    QCOMPARE(hex(Hct::from(hue, chroma, tone).toArgb()), hex(expected));
}

void TestMaterialColor::hctRoundTripsEverySrgbColour()
{
    // Every sRGB colour exists in HCT, so solving for its own coordinates must give it back.
    int failures = 0;
    // A step of 15 reaches 255 exactly, giving 18 values per channel and 18 × 18 × 18 = 5832
    // colours, including black, white and the pure primaries.
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 15) {
                const QRgb argb = qRgb(r, g, b);
                const Hct hct = Hct::fromArgb(argb);
                const QRgb solved = Hct::from(hct.hue(), hct.chroma(), hct.tone()).toArgb();
                // Only the first five mismatches are logged to keep the output short, but counting
                // continues, so the final comparison reports the full total.
                if (solved != argb && ++failures <= 5)
                    qWarning("%s solved to %s", qPrintable(hex(argb)), qPrintable(hex(solved)));
            }
        }
    }
    QCOMPARE(failures, 0);
}

void TestMaterialColor::paletteTone_data()
{
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<int>("tone");
    QTest::addColumn<QRgb>("expected");

    for (const QJsonValue &value : reference().value(u"palettes"_s).toArray()) {
        const QJsonObject palette = value.toObject();
        const double hue = palette.value(u"hue"_s).toDouble();
        const double chroma = palette.value(u"chroma"_s).toDouble();
        const QJsonObject tones = palette.value(u"tones"_s).toObject();
        for (auto it = tones.begin(); it != tones.end(); ++it) {
            // JSON object keys are strings, so each tone is converted to int before it is passed
            // to TonalPalette::tone.
            const int tone = it.key().toInt();
            QTest::addRow("h%g c%g t%d", hue, chroma, tone) << hue << chroma << tone << parseHex(it.value());
        }
    }
}

void TestMaterialColor::paletteTone()
{
    QFETCH(double, hue);
    QFETCH(double, chroma);
    QFETCH(int, tone);
    QFETCH(QRgb, expected);

    QCOMPARE(hex(TonalPalette(hue, chroma).tone(tone)), hex(expected));
}

// The colour code needs no GUI, so the test runs with only a core application object.
QTEST_GUILESS_MAIN(TestMaterialColor)
#include "tst_material_color.moc"
