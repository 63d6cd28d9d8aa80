// The signature pad: drawing with mouse, pen and touch, the exported image's extent, colours and
// transparency, flat ends and mitred joins, and the export's independence of the device pixel ratio.

#include "platform/components/signature_pad/signature_controller.h"
#include "platform/components/signature_pad/signature_pad.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTabletEvent>
#include <QTest>

#include <memory>

using velmorin::components::SignatureController;
using velmorin::components::SignaturePad;

namespace {

enum class Input { Mouse, Touch, Pen };

// A single static pen device, so it outlives every event that points to it; it reports position
// and pressure.
const QPointingDevice *penDevice()
{
    static const QPointingDevice device(QStringLiteral("test pen"), 7, QInputDevice::DeviceType::Stylus,
                                        QPointingDevice::PointerType::Pen,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    return &device;
}

void sendPen(QWidget *widget, QEvent::Type type, QPointF position)
{
    // Press and move carry pressure 0.5 with the left button held; release carries zero pressure
    // and no buttons.
    const bool down = type != QEvent::TabletRelease;
    QTabletEvent event(type, penDevice(), position, widget->mapToGlobal(position), down ? 0.5 : 0.0, 0, 0, 0, 0, 0,
                       Qt::NoModifier, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton);
    QApplication::sendEvent(widget, &event);
}

// One stroke through the points with the given input.
void drawStroke(QWidget *pad, Input input, const QList<QPointF> &points)
{
    // Created once and reused by every touch stroke.
    static QPointingDevice *touchscreen = QTest::createTouchDevice();
    switch (input) {
    case Input::Mouse:
        // Mouse and touch positions are rounded to whole pixels by toPoint; only the pen path
        // keeps fractions, which is why the fractional row uses the pen.
        QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, points.first().toPoint());
        for (qsizetype i = 1; i < points.size(); ++i)
            QTest::mouseMove(pad, points[i].toPoint());
        QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, points.last().toPoint());
        break;
    case Input::Touch:
        // Every event uses touch point id 0, so press, moves and release form one touch.
        QTest::touchEvent(pad, touchscreen).press(0, points.first().toPoint(), pad);
        for (qsizetype i = 1; i < points.size(); ++i)
            QTest::touchEvent(pad, touchscreen).move(0, points[i].toPoint(), pad);
        QTest::touchEvent(pad, touchscreen).release(0, points.last().toPoint(), pad);
        break;
    case Input::Pen:
        sendPen(pad, QEvent::TabletPress, points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            sendPen(pad, QEvent::TabletMove, points[i]);
        sendPen(pad, QEvent::TabletRelease, points.last());
        break;
    }
}

// Returns a null image when the bytes are empty or not a readable PNG.
QImage decode(const QByteArray &png)
{
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

// Blocks the test thread until the export has produced its PNG bytes.
QByteArray exportNow(const SignatureController &controller)
{
    QFuture<QByteArray> future = controller.exportPng();
    future.waitForFinished();
    return future.result();
}

} // namespace

class TestSignaturePad : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runsAtTheExpectedPixelRatio();
    void exportedExtent_data();
    void exportedExtent();
    void strokesAreBlackOnTransparent();
    void flatEndsAndMitredJoins();
    void tapGivesADot();
    void emptyAndClear();
    void pointsOutsideThePadAreNotRecorded();
    void exportCapturesTheDrawingAtTheCall();
    void drawingDisabledTakesNoInput();

private:
    std::unique_ptr<QWidget> m_window;
    SignatureController *m_controller = nullptr;
    SignaturePad *m_pad = nullptr;
};

// Each test gets a new 400 × 180 window filled by the pad. The light grey background lets
// strokesAreBlackOnTransparent prove the ground is left out of the export.
void TestSignaturePad::init()
{
    m_window = std::make_unique<QWidget>();
    m_controller = new SignatureController(m_window.get());
    m_pad = new SignaturePad(m_controller, m_window.get());
    m_pad->setBackgroundColor(QColor::fromRgba(0xFFF5F5F5));
    m_pad->setGeometry(0, 0, 400, 180);
    m_window->resize(400, 180);
    m_window->show();
    // Input events are only delivered reliably once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestSignaturePad::cleanup()
{
    // The controller and pad are children of the window and go with it.
    m_window.reset();
}

void TestSignaturePad::runsAtTheExpectedPixelRatio()
{
    // The expected ratio is QT_SCALE_FACTOR when set, else 1. exportedExtent still expects images
    // at ratio 1 whatever this is.
    const qreal expected = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                                                                          : 1.0;
    QCOMPARE(m_pad->devicePixelRatioF(), expected);
}

void TestSignaturePad::exportedExtent_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QSize>("size");
    // Extents are the points' bounding box plus 3 pixels on each side. For the line, x runs 10 to
    // 110, giving 100 + 6 = 106, and the height is 0 + 6 = 6. For the zigzag, x 40 to 300 gives
    // 266 and y 30 to 160 gives 136.
    const QList<QPointF> line{{10, 20}, {110, 20}};
    const QList<QPointF> zigzag{{40, 150}, {70, 30}, {100, 160}, {300, 90}};
    for (auto [name, input] : {std::pair{"mouse", Input::Mouse}, {"touch", Input::Touch}, {"pen", Input::Pen}}) {
        QTest::addRow("%s, horizontal line", name) << int(input) << line << QSize(106, 6);
        QTest::addRow("%s, zigzag", name) << int(input) << zigzag << QSize(266, 136);
    }
    // A pen reports fractions of a pixel; the extent is truncated.
    QTest::newRow("pen, fractional") << int(Input::Pen) << QList<QPointF>{{10.4, 10.4}, {20.9, 30.2}} << QSize(16, 25);
}

void TestSignaturePad::exportedExtent()
{
    QFETCH(int, input);
    QFETCH(QList<QPointF>, points);
    QFETCH(QSize, size);
    drawStroke(m_pad, Input(input), points);
    QVERIFY(!m_controller->isEmpty());
    const QImage image = decode(exportNow(*m_controller));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), size);
    // The export is at ratio 1 even when the pad runs at another ratio.
    QCOMPARE(image.devicePixelRatio(), 1.0);
}

void TestSignaturePad::strokesAreBlackOnTransparent()
{
    drawStroke(m_pad, Input::Mouse, {{20, 20}, {120, 100}, {220, 30}});
    // Converting to non-premultiplied ARGB32 lets the colour channels be compared with 0 directly,
    // whatever the alpha.
    const QImage image = decode(exportNow(*m_controller)).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(image.hasAlphaChannel());
    int opaque = 0;
    int transparent = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0) {
                ++transparent;
                continue;
            }
            // Only black, at any coverage: the pad's grey ground is not part of the image.
            QCOMPARE(qRed(pixel), 0);
            QCOMPARE(qGreen(pixel), 0);
            QCOMPARE(qBlue(pixel), 0);
            if (qAlpha(pixel) == 255)
                ++opaque;
        }
    }
    // More than 200 fully covered pixels, and over half the image left transparent.
    QVERIFY(opaque > 200);
    QVERIFY(transparent > image.width() * image.height() / 2);
    // The top-left and bottom-right corners lie off this stroke, so they stay transparent.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);
    // The first point lies 3 pixels in from the left edge, on the stroke.
    QCOMPARE(qAlpha(image.pixel(4, 3)), 255);
}

void TestSignaturePad::flatEndsAndMitredJoins()
{
    // An L: right along y = 10, then down along x = 60. Image coordinates: the corner point at (53, 3).
    drawStroke(m_pad, Input::Mouse, {{10, 10}, {60, 10}, {60, 60}});
    const QImage image = decode(exportNow(*m_controller)).convertToFormat(QImage::Format_ARGB32);
    // The L runs from (10, 10) to (60, 60), so 50 + 6 = 56 each way. The image origin is at pad
    // (7, 7), putting the first point at (3, 3), the corner at (53, 3) and the end at (53, 53).
    QCOMPARE(image.size(), QSize(56, 56));
    // Flat end: nothing before the first point (a square or round cap would reach 1.5 px further).
    QCOMPARE(qAlpha(image.pixel(1, 3)), 0);
    // Column 2 ends at x = 3, where the flat end starts, so it stays empty while column 3 is
    // filled.
    QCOMPARE(qAlpha(image.pixel(2, 3)), 0);
    QCOMPARE(qAlpha(image.pixel(3, 3)), 255);
    // Flat end at the last point (53, 53): nothing below it.
    QCOMPARE(qAlpha(image.pixel(53, 54)), 0);
    // Mitred join: the outer corner (54.5, 1.5) is filled; bevel or round joins cut it off.
    QCOMPARE(qAlpha(image.pixel(53, 2)), 255);
    // The stroke's half width is 1.5, so the mitre's outer point is at (54.5, 1.5). It covers a
    // quarter of pixel (54, 1), about alpha 64, and the threshold of 32 allows for antialiasing.
    QVERIFY(qAlpha(image.pixel(54, 1)) > 32);
}

void TestSignaturePad::tapGivesADot()
{
    QTest::mouseClick(m_pad, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QVERIFY(!m_controller->isEmpty());
    const QImage image = decode(exportNow(*m_controller)).convertToFormat(QImage::Format_ARGB32);
    // A single point gives a 0 + 6 = 6 pixel square, with the dot centred at (3, 3).
    QCOMPARE(image.size(), QSize(6, 6));
    QVERIFY(qAlpha(image.pixel(3, 3)) > 128);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

void TestSignaturePad::emptyAndClear()
{
    QVERIFY(m_controller->isEmpty());
    // An empty controller exports no bytes and a null image.
    QVERIFY(exportNow(*m_controller).isEmpty());
    QVERIFY(m_controller->toImage().isNull());
    QSignalSpy changed(m_controller, &SignatureController::changed);
    drawStroke(m_pad, Input::Mouse, {{10, 10}, {50, 50}});
    QVERIFY(!m_controller->isEmpty());
    // Counts at least two change signals for one stroke, without fixing the exact number.
    QVERIFY(changed.count() >= 2);
    m_controller->clear();
    QVERIFY(m_controller->isEmpty());
    QVERIFY(exportNow(*m_controller).isEmpty());
    // A right-button drag is no drawing.
    QTest::mousePress(m_pad, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(m_pad, QPoint(60, 60));
    QTest::mouseRelease(m_pad, Qt::RightButton, Qt::NoModifier, QPoint(60, 60));
    // The right-button drag leaves the controller empty.
    QVERIFY(m_controller->isEmpty());
}

void TestSignaturePad::pointsOutsideThePadAreNotRecorded()
{
    // The drag leaves the pad at the right edge and comes back: the points beyond are dropped, and
    // the part after the return is a stroke of its own.
    drawStroke(m_pad, Input::Mouse, {{300, 50}, {390, 60}, {500, 70}, {390, 120}, {350, 130}});
    // With (500, 70) dropped, what remains is (300, 50) and (390, 60), then (390, 120) and (350,
    // 130). That gives x 300 to 390, so 90 + 6 = 96, and y 50 to 130, so 80 + 6 = 86.
    QCOMPARE(m_controller->strokes().size(), 2);
    for (const SignatureController::Stroke &stroke : m_controller->strokes())
        for (const QPointF &point : stroke)
            QVERIFY(point.x() < 400);
    QCOMPARE(m_controller->toImage().size(), QSize(96, 86));
}

void TestSignaturePad::exportCapturesTheDrawingAtTheCall()
{
    drawStroke(m_pad, Input::Mouse, {{10, 10}, {110, 10}});
    // The export starts before the clear and the new stroke. Its result must be the first line at
    // 106 × 6, not the second stroke at 16 × 76.
    QFuture<QByteArray> future = m_controller->exportPng();
    m_controller->clear();
    drawStroke(m_pad, Input::Mouse, {{10, 10}, {20, 80}});
    future.waitForFinished();
    QCOMPARE(decode(future.result()).size(), QSize(106, 6));
}

void TestSignaturePad::drawingDisabledTakesNoInput()
{
    // Both mouse and pen input are ignored while drawing is disabled; enabling it again accepts
    // input.
    m_controller->setDrawingEnabled(false);
    drawStroke(m_pad, Input::Mouse, {{10, 10}, {110, 10}});
    drawStroke(m_pad, Input::Pen, {{10, 10}, {110, 10}});
    QVERIFY(m_controller->isEmpty());
    m_controller->setDrawingEnabled(true);
    drawStroke(m_pad, Input::Pen, {{10, 10}, {110, 10}});
    QVERIFY(!m_controller->isEmpty());
}

QTEST_MAIN(TestSignaturePad)
#include "test_signature_pad.moc"
