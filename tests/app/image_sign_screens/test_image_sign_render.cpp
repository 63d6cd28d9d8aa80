// The two screens' results as pdftoppm renders them: the signing stamp where the placement puts it
// (also on rotated pages, and with the page, spot and width read once the export has finished), and
// the images-to-PDF pages: every EXIF orientation upright, other formats shown, the fit-and-centre
// placement of the two size examples, one A4 page per image in picking order.

#include "screen_fixture.h"

#include "app/convert_images_page.h"
#include "app/sign_pdf_page.h"
#include "platform/components/signature_pad/signature_controller.h"
#include "platform/components/signature_pad/signature_pad.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/choice_chip.h"
#include "platform/toolkit/dropdown.h"
#include "platform/toolkit/slider.h"

#include <QCoroTask>

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfDocument>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using namespace velmorin;

namespace {

// A4 in points at 72 per inch: 210 mm gives 210 × 72 / 25.4 = 595.28, 297 mm gives 841.89, and the
// margin is 20 mm, or 56.69.
constexpr double a4Width = 595.275590551181;
constexpr double a4Height = 841.8897637795275;
constexpr double a4Margin = 56.69291338582677;

// Where an image of that upright pixel size lands on the A4 page: fitted into the area inside the
// margins with its aspect ratio kept and centred there.
QRectF expectedImageRect(QSizeF pixels)
{
    // The usable area is 481.89 × 728.50 points, the A4 page less one margin on each side.
    const double areaW = a4Width - 2 * a4Margin;
    const double areaH = a4Height - 2 * a4Margin;
    // The tighter axis decides. For 100 × 50 it is min(4.819, 14.57) = 4.819, so the image is
    // 481.89 × 240.94, top at 56.69 + (728.50 − 240.94) / 2 = 300.47. For 1000 × 3000 it is
    // 0.2428, so the image is 242.83 × 728.50, left at 176.22. These are the figures in
    // sizeExamplesAndPageOrder.
    const double scale = std::min(areaW / pixels.width(), areaH / pixels.height());
    const QSizeF size = pixels * scale;
    return {a4Margin + (areaW - size.width()) / 2, a4Margin + (areaH - size.height()) / 2, size.width(), size.height()};
}

// Mean absolute difference of two equally sized images, per channel, 0..255.
double meanDifference(const QImage &a, const QImage &b)
{
    // Both images go to RGB32 so that pixel() gives the same layout and alpha plays no part. The
    // loops walk a's size, so b must be at least as large. An empty image ends in 0 / 0.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // The sum is divided by the three channels and every pixel. A white image against a black one
    // gives 255; identical images give 0.
    return sum / (3.0 * x.width() * x.height());
}

// Stretches to exactly the given size, ignoring aspect ratio, so a crop and a reference can be
// compared cell by cell. Smooth scaling averages away small offsets and antialiasing.
QImage small(const QImage &image, QSize size)
{
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// With auto-transform on, the reader applies the file's EXIF orientation, so the result is the
// image as it should look upright. A read failure gives a null image, which callers check.
QImage uprightReference(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// px is 2.0: a length in points times px is its length in rendered pixels.
constexpr int dpi = 144; // 2 pixels per point
constexpr double px = dpi / 72.0;

} // namespace

// Each test builds its own screen and hands it to a new ScreenWindow held in m_window. The fake
// dialog, picker and share sheet are made fresh in init, so calls and answers never carry across
// tests.
class TestImageSignRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signingPlacement_data();
    void signingPlacement();
    void pageSpotAndWidthAreReadAfterTheExport();

    void exifOrientationsComeOutUpright();
    void otherFormatsAreShown_data();
    void otherFormatsAreShown();
    void sizeExamplesAndPageOrder();

private:
    void drawFrame(app::SignPdfPage *page);
    QString signedResult();

    std::unique_ptr<fixture::PrivateHome> m_home;
    std::unique_ptr<test_support::FakeFileDialog> m_dialog;
    std::unique_ptr<test_support::FakeShareSheet> m_share;
    std::unique_ptr<test_support::FakeImagePicker> m_picker;
    std::unique_ptr<fixture::ScreenWindow> m_window;
};

void TestImageSignRender::initTestCase()
{
    // One private home serves the whole run; init empties its documents before each test.
    m_home = std::make_unique<fixture::PrivateHome>();
}

void TestImageSignRender::init()
{
    // Cleared so that the share calls and written PDFs a test inspects are its own.
    m_home->clearDocuments();
    m_dialog = std::make_unique<test_support::FakeFileDialog>();
    m_share = std::make_unique<test_support::FakeShareSheet>();
    m_picker = std::make_unique<test_support::FakeImagePicker>();
}

void TestImageSignRender::cleanup()
{
    // The window, and with it the screen, is released first, then the fakes in the reverse order
    // of their creation.
    m_window.reset();
    m_picker.reset();
    m_share.reset();
    m_dialog.reset();
}

// A rectangle outline through (20, 20) and (220, 120) on the pad: a 206 x 106 signature image
// whose strokes cover [1.5, 204.5] x [1.5, 104.5] of it.
void TestImageSignRender::drawFrame(app::SignPdfPage *page)
{
    // The press, three moves and the release at the starting point trace one closed outline.
    auto *pad = page->findChild<components::SignaturePad *>(QStringLiteral("signaturePad"));
    QVERIFY(pad);
    QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(pad, QPoint(220, 20));
    QTest::mouseMove(pad, QPoint(220, 120));
    QTest::mouseMove(pad, QPoint(20, 120));
    QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // The check confirms the pad's image has the size the comment above promises, since the stamp
    // arithmetic in signingPlacement builds on 206 and the 1.5 offsets.
    QCOMPARE(page->padController()->toImage().size(), QSize(206, 106));
}

QString TestImageSignRender::signedResult()
{
    // Returns empty both when nothing was shared and when more than one call or path was made, so
    // a single isEmpty check rejects either.
    if (m_share->calls.size() != 1 || m_share->calls[0].paths.size() != 1)
        return {};
    return m_share->calls[0].paths[0];
}

void TestImageSignRender::signingPlacement_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<QSizeF>("shown"); // the page as displayed, points
    // The stamp's top-left corner and width as the placement computes them on the displayed page:
    // (0.55 w, 0.8 h), 0.38 w wide.
    QTest::newRow("600 x 800, upright") << 0 << QSizeF(600, 800);
    // With /Rotate 90 or 270 the 600 × 800 page is shown 800 × 600, and the placement works on
    // that shown size.
    QTest::newRow("600 x 800, /Rotate 90") << 90 << QSizeF(800, 600);
    QTest::newRow("600 x 800, /Rotate 270") << 270 << QSizeF(800, 600);
    QTest::newRow("600 x 800, /Rotate 180") << 180 << QSizeF(600, 800);
}

void TestImageSignRender::signingPlacement()
{
    QFETCH(int, rotate);
    QFETCH(QSizeF, shown);
    // A one-page 600 × 800 PDF carrying the row's /Rotate value.
    const QString source = fixture::writeFile(m_home->path() + QStringLiteral("/rot%1.pdf").arg(rotate),
                                              fixture::makePdf(1, {600, 800}, rotate));
    auto *page = new app::SignPdfPage;
    m_window = std::make_unique<fixture::ScreenWindow>(page);
    // The fake dialog's next answer is this single path, which pickPdf opens.
    m_dialog->answers = {{source}};
    QCoro::waitFor(page->pickPdf());
    // The defaults before anything is touched: bottom-right spot, 38% of the width.
    QCOMPARE(page->chosenSpotLabel(), QStringLiteral("Rodapé dir."));
    QCOMPARE(page->widthFraction(), 0.38);
    drawFrame(page);
    QTest::mouseClick(page->findChild<toolkit::Button *>(QStringLiteral("applyButton")), Qt::LeftButton);
    // Apply runs asynchronously; waiting for busy to clear means the share has already happened.
    QTRY_VERIFY(!page->isBusy());
    QCOMPARE(m_window->snackBars(), QStringList{QStringLiteral("PDF assinado!")});
    const QString result = signedResult();
    QVERIFY(!result.isEmpty());

    const QImage rendered = fixture::renderPage(result, 1, dpi);
    QVERIFY(!rendered.isNull());
    // The render follows the shown size: 1200 × 1600 pixels upright or at 180, and 1600 × 1200
    // when turned.
    QCOMPARE(rendered.size(), (shown * px).toSize());

    const QPointF corner(0.55 * shown.width(), 0.8 * shown.height());
    const double width = 0.38 * shown.width();
    if (rotate == 0) {
        QCOMPARE(corner, QPointF(330, 640));
        QCOMPARE(width, 228.0);
    }
    // Upright: 228 / 206 = 1.107 points per pad pixel, so the strokes start 1.66 points inside the
    // corner and span 203 × 1.107 = 224.7 points.
    const double scale = width / 206; // points per signature pixel
    const QRectF strokes(corner.x() + 1.5 * scale, corner.y() + 1.5 * scale, 203 * scale, 103 * scale);
    // The box of dark pixels on the rendered page, compared edge by edge in pixels with the stroke
    // box times px.
    const QRect found = fixture::darkBounds(rendered);
    QVERIFY(!found.isNull());
    const double tolerance = 2.5; // pixels: antialiased edges
    QVERIFY2(std::abs(found.left() - strokes.left() * px) <= tolerance, qPrintable(QString::number(found.left())));
    QVERIFY2(std::abs(found.top() - strokes.top() * px) <= tolerance, qPrintable(QString::number(found.top())));
    // QRect's right and bottom are inclusive, hence the + 1 before comparing with an exclusive
    // edge.
    QVERIFY2(std::abs(found.right() + 1 - strokes.right() * px) <= tolerance,
             qPrintable(QString::number(found.right())));
    // On the turned pages the stamp reaches past the bottom edge and is cut there.
    const double bottom = std::min(strokes.bottom() * px, double(rendered.height()));
    QVERIFY2(std::abs(found.bottom() + 1 - bottom) <= tolerance,
             qPrintable(QString::number(found.bottom())));
    // Transparent around the strokes: the page shows through inside the frame.
    const QPoint inside((found.left() + found.right()) / 2, (found.top() + found.bottom()) / 2);
    QCOMPARE(qGray(rendered.pixel(inside)), 255);
}

void TestImageSignRender::pageSpotAndWidthAreReadAfterTheExport()
{
    // Three pages. The checks below take them to be 600 × 800.
    const QString source = fixture::writeFile(m_home->path() + QStringLiteral("/three.pdf"), fixture::makePdf(3));
    auto *page = new app::SignPdfPage;
    m_window = std::make_unique<fixture::ScreenWindow>(page);
    m_dialog->answers = {{source}};
    QCoro::waitFor(page->pickPdf());
    drawFrame(page);

    // Hold the worker pool, so that the export waits while page, spot and width are changed.
    QThreadPool *pool = QThreadPool::globalInstance();
    // The pool's limit is saved so it can be restored once the gate opens.
    const int threads = pool->maxThreadCount();
    // With one thread, taken by a task waiting on the semaphore, any task the export queues on the
    // global pool cannot start until the gate is released.
    pool->setMaxThreadCount(1);
    QSemaphore gate;
    QFuture<void> blocker = QtConcurrent::run([&gate] { gate.acquire(); });
    // Nothing in here may paint: painting uses the worker pool too.
    page->findChild<toolkit::Button *>(QStringLiteral("applyButton"))->click();
    // Busy right after the click: the export has begun but is held.
    QVERIFY(page->isBusy());
    // Index 2 is page 3. The fourth spot chip and the slider's right end (0.6) are chosen while
    // the export waits.
    page->findChild<toolkit::Dropdown *>(QStringLiteral("pageList"))->setCurrentIndex(2);
    QTest::mouseClick(page->findChildren<toolkit::ChoiceChip *>(QStringLiteral("spotChip"))[3], Qt::LeftButton);
    auto *slider = page->findChild<toolkit::Slider *>(QStringLiteral("widthSlider"));
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 1, slider->height() / 2));
    QCOMPARE(page->widthFraction(), 0.6);
    // Clearing the pad now does not touch the running export either.
    page->padController()->clear();
    // Opening the gate frees the single thread. The limit is then restored so later work is not
    // held to one thread.
    gate.release();
    blocker.waitForFinished();
    pool->setMaxThreadCount(threads);
    QTRY_VERIFY(!page->isBusy());
    const QString result = signedResult();
    QVERIFY2(!result.isEmpty(), qPrintable(m_window->snackBars().join(u'|')));

    // Pages 1 and 2 carry no stamp, so the page chosen during the wait was used. A coarse 36 dpi
    // is enough to see that.
    for (int n : {1, 2})
        QVERIFY(fixture::darkBounds(fixture::renderPage(result, n, 36)).isNull());
    const QImage third = fixture::renderPage(result, 3, dpi);
    const QRect found = fixture::darkBounds(third);
    // A width of 0.6 × 600 = 360 points gives 1.748 points per pad pixel. The corner expected for
    // the fourth spot is (0.31 w, 0.42 h), so left = 186 + 2.6 = 188.6 points, or 377 pixels.
    const double scale = 0.6 * 600 / 206;
    QVERIFY(std::abs(found.left() - (0.31 * 600 + 1.5 * scale) * px) <= 2.5);
    QVERIFY(std::abs(found.top() - (0.42 * 800 + 1.5 * scale) * px) <= 2.5);
    // The width carries antialiasing at both edges, so its tolerance is wider than a single
    // edge's.
    QVERIFY(std::abs(found.width() - 203 * scale * px) <= 3.5);
}

void TestImageSignRender::exifOrientationsComeOutUpright()
{
    QStringList paths;
    QList<QImage> references;
    // Each kind gives nine files, orientations 0 to 8, all judged against the upright form of its
    // orientation-1 file: eighteen pages in all.
    for (const QString &kind : {QStringLiteral("landscape"), QStringLiteral("portrait")}) {
        const QImage reference = uprightReference(fixture::testdata(QStringLiteral("images/exif-%1-1.jpg").arg(kind)));
        QVERIFY(!reference.isNull());
        for (int orientation = 0; orientation <= 8; ++orientation) {
            paths << fixture::testdata(QStringLiteral("images/exif-%1-%2.jpg").arg(kind).arg(orientation));
            references << reference;
        }
    }
    auto *page = new app::ConvertImagesPage;
    m_window = std::make_unique<fixture::ScreenWindow>(page);
    m_picker->answers = {paths};
    QCoro::waitFor(page->pickImages());
    // Generating after the pick shares exactly one PDF, whose path is read below.
    QCoro::waitFor(page->generatePdf());
    QCOMPARE(m_share->calls.size(), 1);
    const QString result = m_share->calls[0].paths[0];

    constexpr int lowDpi = 36;
    constexpr double lowPx = lowDpi / 72.0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QImage &reference = references[i];
        const QRectF rect = expectedImageRect(reference.size());
        // Page i + 1 holds picked image i, which checks the page order as well.
        const QImage rendered = fixture::renderPage(result, int(i + 1), lowDpi);
        QVERIFY(!rendered.isNull());
        // The expected image rect in 36-dpi pixels (half a pixel per point), cut by 2 pixels on
        // each side so the page's white around it cannot enter the crop.
        const QRect crop = QRectF(rect.topLeft() * lowPx, rect.size() * lowPx).toAlignedRect().adjusted(2, 2, -2, -2);
        // The grid keeps the reference's landscape or portrait shape: 24 × 16 or 16 × 24.
        const QSize grid = reference.width() > reference.height() ? QSize(24, 16) : QSize(16, 24);
        const QImage shown = small(rendered.copy(crop), grid);
        const double upright = meanDifference(shown, small(reference, grid));
        double closestOther = 1e9;
        // The horizontal flip, the vertical flip and both together (a half turn) keep the
        // reference's size, so these are the wrong orientations that would still fill the same
        // rect.
        for (const QImage &other : {reference.mirrored(true, false), reference.mirrored(false, true),
                                    reference.mirrored(true, true)})
            closestOther = std::min(closestOther, meanDifference(shown, small(other, grid)));
        const QByteArray what = QFileInfo(paths[i]).fileName().toUtf8() + ": upright " + QByteArray::number(upright)
                                + ", closest other " + QByteArray::number(closestOther);
        // Upright must be close in absolute terms and also less than half as far as the nearest
        // wrong orientation. A blurry match that suits every flip equally then fails.
        QVERIFY2(upright < 16, what.constData());
        QVERIFY2(upright * 2 < closestOther, what.constData());
    }
}

void TestImageSignRender::otherFormatsAreShown_data()
{
    QTest::addColumn<QString>("image");
    QTest::newRow("webp") << QStringLiteral("images/libwebp-test.webp");
    QTest::newRow("gif") << QStringLiteral("images/pillow-hopper.gif");
    QTest::newRow("bmp") << QStringLiteral("images/pillow-hopper.bmp");
    QTest::newRow("tiff") << QStringLiteral("images/pillow-hopper.tif");
    QTest::newRow("png with alpha") << QStringLiteral("images/pngsuite-basn6a08-rgba8.png");
    QTest::newRow("16-bit png") << QStringLiteral("images/pngsuite-basn2c16-rgb16.png");
    QTest::newRow("cmyk jpeg") << QStringLiteral("images/cmyk-pil_sample_cmyk.jpg");
}

void TestImageSignRender::otherFormatsAreShown()
{
    QFETCH(QString, image);
    const QImage reference = uprightReference(fixture::testdata(image));
    QVERIFY(!reference.isNull());
    auto *page = new app::ConvertImagesPage;
    m_window = std::make_unique<fixture::ScreenWindow>(page);
    m_picker->answers = {{fixture::testdata(image)}};
    QCoro::waitFor(page->pickImages());
    QCoro::waitFor(page->generatePdf());
    QCOMPARE(m_share->calls.size(), 1);
    // At 72 dpi one pixel is one point, so the expected rect is used directly as pixel
    // coordinates.
    const QImage rendered = fixture::renderPage(m_share->calls[0].paths[0], 1, 72);
    const QRectF rect = expectedImageRect(reference.size());
    // Three pixels come off each side before the crop is shrunk to 16 × 16.
    const QImage shown = small(rendered.copy(rect.toAlignedRect().adjusted(3, 3, -3, -3)), QSize(16, 16));
    // The image over white, as the page shows it.
    QImage flat(reference.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, reference);
    }
    const double difference = meanDifference(shown, small(flat, QSize(16, 16)));
    QVERIFY2(difference < 12, qPrintable(QString::number(difference)));
}

void TestImageSignRender::sizeExamplesAndPageOrder()
{
    QImage red(100, 50, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(1000, 3000, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QString redPath = m_home->path() + QStringLiteral("/red.png");
    const QString bluePath = m_home->path() + QStringLiteral("/blue.png");
    QVERIFY(red.save(redPath) && blue.save(bluePath));

    auto *page = new app::ConvertImagesPage;
    m_window = std::make_unique<fixture::ScreenWindow>(page);
    // Two picks: the first answers red, the second blue then red. The three pages expected below
    // mean a second pick adds to the list rather than replacing it.
    m_picker->answers = {{redPath}, {bluePath, redPath}};
    QCoro::waitFor(page->pickImages());
    QCoro::waitFor(page->pickImages());
    QCoro::waitFor(page->generatePdf());
    QCOMPARE(m_share->calls.size(), 1);
    const QString result = m_share->calls[0].paths[0];

    QPdfDocument document;
    QCOMPARE(document.load(result), QPdfDocument::Error::None);
    // One A4 page per picked image, each within 0.01 point.
    QCOMPARE(document.pageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(std::abs(document.pagePointSize(i).width() - a4Width) < 0.01);
        QVERIFY(std::abs(document.pagePointSize(i).height() - a4Height) < 0.01);
    }

    // The rects come from expectedImageRect's arithmetic: red 100 × 50 fills the width, blue 1000
    // × 3000 fills the height.
    const QList<std::pair<QRectF, QColor>> expected{
        {QRectF(56.69, 300.47, 481.89, 240.94), Qt::red},  // 100 x 50 fills the width
        {QRectF(176.22, 56.69, 242.83, 728.50), Qt::blue}, // 1000 x 3000 fills the height
        {QRectF(56.69, 300.47, 481.89, 240.94), Qt::red},
    };
    for (int i = 0; i < 3; ++i) {
        const QImage rendered = fixture::renderPage(result, i + 1, dpi);
        const QRect found = fixture::darkBounds(rendered, 200);
        const QRectF want = expected[i].first;
        const QByteArray what = "page " + QByteArray::number(i + 1);
        // Expected edges in pixels are points × 2. The red page's left is 113.4 pixels, with a
        // 1.5-pixel tolerance for edge rounding.
        QVERIFY2(std::abs(found.left() - want.left() * px) <= 1.5, what.constData());
        QVERIFY2(std::abs(found.top() - want.top() * px) <= 1.5, what.constData());
        QVERIFY2(std::abs(found.width() - want.width() * px) <= 2, what.constData());
        QVERIFY2(std::abs(found.height() - want.height() * px) <= 2, what.constData());
        // The colour at the box's centre tells which image landed on the page, so a swap in order
        // fails even when the sizes match.
        const QColor centre = rendered.pixelColor(found.center());
        QCOMPARE(centre.red() > 200, expected[i].second == QColor(Qt::red));
        QCOMPARE(centre.blue() > 200, expected[i].second == QColor(Qt::blue));
    }
}

QTEST_MAIN(TestImageSignRender)
#include "test_image_sign_render.moc"
