// The image-page writer: A4 pages with 2 cm margins, images fitted and centred, JPEGs carried
// unchanged and shown upright by their EXIF orientation, other formats stored losslessly.

#include "platform/pdf/image_pdf_writer.h"
#include "platform/pdf/pdf_error.h"

#include "tests/support/pdf_test_support.h"

#include <QPainter>

using namespace Qt::StringLiterals;
using namespace testsupport;
using velmorin::pdf::ImagePageFormat;
using velmorin::pdf::ImagePdfWriter;
using velmorin::pdf::PdfError;

namespace {

// Adds one page per image in list order, waits for the asynchronous save and writes the resulting
// bytes to name inside dir, returning that path. When the save fails, waitForFinished rethrows its
// error before any file is opened.
QString writePdf(const QTemporaryDir &dir, const QList<QByteArray> &images, const QString &name = u"out.pdf"_s)
{
    ImagePdfWriter writer;
    for (const QByteArray &image : images)
        writer.addImagePage(image);
    auto future = writer.save();
    future.waitForFinished();
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(future.result());
    return path;
}

// The mean absolute difference of two renderings, 0..255.
double difference(const QImage &a, const QImage &b)
{
    // Renderings of different pixel sizes count as wholly different, the maximum of 255, so a page
    // drawn at the wrong size can never pass a threshold such as 12.
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    // Only grey levels are compared, so two pixels of different hue but equal grey count as
    // identical.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += qAbs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (a.width() * a.height());
}

} // namespace

class TestImagePdfWriter : public QObject
{
    Q_OBJECT

private slots:
    void fitsAndCentres_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QRectF>("expected");
        // 2 cm in points (2 / 2.54 × 72). The usable area is 595.276 − 2m = 481.89 wide by 841.890
        // − 2m = 728.50 tall.
        const double m = 56.69291338582677;
        // 100 × 50 scales by min(481.89 / 100, 728.50 / 50) = 4.8189, giving 481.89 × 240.94, left
        // at the margin and top at (841.89 − 240.94) / 2 = 300.47.
        QTest::newRow("100 x 50 fills the width") << QSize(100, 50) << QRectF(m, (841.8897637795275 - 240.94) / 2, 481.89, 240.94);
        // 1000 × 3000 scales by min(0.48189, 0.24283) = 0.24283, giving 242.83 × 728.50, top at
        // the margin and centred across.
        QTest::newRow("1000 x 3000 fills the height")
            << QSize(1000, 3000) << QRectF((595.275590551181 - 242.83) / 2, m, 242.83, 728.50);
        // A square is bounded by the narrower side, the width, so it is 481.89 both ways.
        QTest::newRow("square") << QSize(7, 7) << QRectF(m, (841.8897637795275 - 481.89) / 2, 481.89, 481.89);
    }

    void fitsAndCentres()
    {
        QFETCH(QSize, pixels);
        QFETCH(QRectF, expected);
        const QRectF rect = ImagePdfWriter::imageRect(pixels, ImagePageFormat::a4());
        QVERIFY(qAbs(rect.left() - expected.left()) < 0.01);
        QVERIFY(qAbs(rect.top() - expected.top()) < 0.01);
        QVERIFY(qAbs(rect.width() - expected.width()) < 0.01);
        QVERIFY(qAbs(rect.height() - expected.height()) < 0.01);

        // And so it is drawn.
        QTemporaryDir dir;
        // A solid colour, so the drawn area can be found by colour alone on the rendered page.
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(qRgb(200, 30, 30));
        const QString path = writePdf(dir, {pngOf(image)});
        QVERIFY(passesCheck(path));
        const auto info = pages(path);
        QCOMPARE(info.size(), 1);
        QVERIFY(qAbs(info[0].size.width() - 595.276) < 0.01 && qAbs(info[0].size.height() - 841.89) < 0.01);
        // At 72 dpi one pixel is one point, so the pixel bounds compare directly with the
        // rectangle in points; the 1.5 tolerance absorbs antialiased edges.
        const QImage page = render(path, 1, 72);
        const QRect found = boundsOf(page, [](QRgb p) { return near(p, qRgb(200, 30, 30), 40); });
        QVERIFY(qAbs(found.left() - expected.left()) <= 1.5);
        QVERIFY(qAbs(found.top() - expected.top()) <= 1.5);
        // QRect's right and bottom are the last pixel inside, hence the +1 to reach the far edge.
        QVERIFY(qAbs(found.right() + 1 - expected.right()) <= 1.5);
        QVERIFY(qAbs(found.bottom() + 1 - expected.bottom()) <= 1.5);
    }

    // Every EXIF orientation shows the photo as orientation 1 shows it; 0 is invalid and ignored.
    void jpegsStandUpright_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("orientation");
        // Nine rows per shape, orientations 0 through 8, each compared in the test with that
        // shape's orientation-1 file.
        for (const char *kind : {"landscape", "portrait"})
            for (int i = 0; i <= 8; ++i)
                QTest::addRow("%s %d", kind, i) << QString::fromLatin1(kind) << i;
    }

    void jpegsStandUpright()
    {
        QFETCH(QString, kind);
        QFETCH(int, orientation);
        QTemporaryDir dir;
        const QByteArray upright = readAll(testdata(u"images/exif-%1-1.jpg"_s.arg(kind)));
        const QByteArray jpeg = readAll(testdata(u"images/exif-%1-%2.jpg"_s.arg(kind).arg(orientation)));
        // Page 1 is the reference at orientation 1; page 2 is the same photo stored with the
        // orientation under test.
        const QString path = writePdf(dir, {upright, jpeg});
        QVERIFY(passesCheck(path));
        // The JPEG goes in as it is.
        QVERIFY(readAll(path).contains(jpeg));
        // Both pages are rendered at a coarse 12 dpi and must differ by less than 12 grey levels
        // out of 255 on average.
        const double d = difference(render(path, 1, 12), render(path, 2, 12));
        QVERIFY2(d < 12, qPrintable(QString::number(d)));
    }

    void sidewaysPhoneAndCameraPhotos()
    {
        QTemporaryDir dir;
        const QString path = writePdf(dir, {readAll(testdata(u"images/camera-canon_hdr_NO-orient6.jpg"_s))});
        const QImage page = render(path, 1, 24);
        // Orientation 6 turns the 2048 x 1536 photo upright: taller than wide on the page.
        const QRect photo = boundsOf(page, [](QRgb p) { return qGray(p) < 245; });
        QVERIFY2(photo.height() > photo.width(), qPrintable(u"%1x%2"_s.arg(photo.width()).arg(photo.height())));
    }

    void otherFormatsAreStoredLosslessly_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("gif") << u"images/pillow-hopper.gif"_s;
        QTest::newRow("bmp") << u"images/pillow-hopper.bmp"_s;
        QTest::newRow("tiff") << u"images/pillow-hopper.tif"_s;
        QTest::newRow("webp") << u"images/libwebp-test.webp"_s;
        QTest::newRow("png with alpha") << u"images/pngsuite-basn6a08-rgba8.png"_s;
        QTest::newRow("png 16 bits") << u"images/pngsuite-basn6a16-rgba16.png"_s;
        QTest::newRow("cmyk jpeg") << u"images/cmyk-pil_sample_cmyk.jpg"_s;
    }

    void otherFormatsAreStoredLosslessly()
    {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QByteArray bytes = readAll(testdata(file));
        const QString path = writePdf(dir, {bytes});
        QVERIFY(passesCheck(path));
        // The image comes out as it went in: same pixel size, read back from the PDF.
        const QString list = QString::fromUtf8(run(u"pdfimages"_s, {u"-list"_s, path}));
        const QStringList row = list.split(u'\n').value(2).simplified().split(u' ');
        const QImage original = QImage::fromData(bytes);
        QCOMPARE(row.value(3).toInt(), original.width());
        QCOMPARE(row.value(4).toInt(), original.height());
        // Only PNG inputs are required to carry their transparency as a soft mask, seen as an
        // "smask" entry in the listing.
        if (original.hasAlphaChannel() && file.endsWith(u".png"_s))
            QVERIFY(list.contains(u"smask"_s));
        // Rendered, the page shows the picture (compared at its own scale, centred on the page).
        const QImage page = render(path, 1, 72);
        // The writer's own fitting locates the picture on the 72 dpi page, so the crop is the
        // drawn area up to rounding.
        const QRectF rect = ImagePdfWriter::imageRect(original.size(), ImagePageFormat::a4());
        const QImage shown = page.copy(rect.toAlignedRect()).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The original is composited over white, as the page shows a transparent image over white,
        // and both sides are reduced to 16 × 16 before comparing.
        QImage flat(original.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, original);
        painter.end();
        const double d = difference(shown, flat.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QVERIFY2(d < 12, qPrintable(QString::number(d)));
    }

    void unreadableImagesFailAtOnce()
    {
        ImagePdfWriter writer;
        // Both plain text and a well-formed PDF are refused as images.
        QVERIFY_THROWS_EXCEPTION(PdfError, writer.addImagePage(QByteArray("not an image")));
        QVERIFY_THROWS_EXCEPTION(PdfError, writer.addImagePage(readAll(testdata(u"pdf/valid/qpdf-boxes.pdf"_s))));
        // Refused images leave no page behind.
        QCOMPARE(writer.pageCount(), 0);
    }

    void damagedJpegsAreRefused_data()
    {
        QTest::addColumn<QString>("damage");
        for (const char *damage : {"cut 10", "cut 50", "cut 99", "zeroed scan", "scrambled scan", "huge header"})
            QTest::newRow(damage) << QString::fromLatin1(damage);
    }

    // A JPEG goes in unchanged, so one that does not decode whole would become a page that
    // readers cannot show; the save fails instead.
    void damagedJpegsAreRefused()
    {
        QFETCH(QString, damage);
        const QByteArray good = readAll(testdata(u"images/exif-landscape-1.jpg"_s));
        ImagePdfWriter writer;
        writer.addImagePage(good);
        // The good page comes first, so the damaged JPEG fails the whole save, not only its own
        // page.
        writer.addImagePage(damagedJpeg(good, damage));
        auto future = writer.save();
        // The error surfaces from waitForFinished, which rethrows the exception the save ended
        // with.
        QVERIFY_THROWS_EXCEPTION(PdfError, future.waitForFinished());
    }

    // An image that decodes but cannot be converted for lack of memory fails the save.
    void imageTooLargeForMemoryFails()
    {
        if (!AddressSpaceLimit::available())
            QSKIP("no address-space limit under AddressSanitizer");
        // One bit per pixel takes 16000 / 8 × 16000 = 32 MB, but a 32-bit form takes 16000 × 16000
        // × 4 = 1.024 GB.
        QImage bitmap(16000, 16000, QImage::Format_Mono);
        bitmap.fill(1);
        ImagePdfWriter writer;
        writer.addImagePage(pngOf(bitmap));
        // Releases the test's own bitmap before the limit, so only the writer's conversion needs
        // the large allocation.
        bitmap = QImage();
        // 800 << 20 bytes is 800 MiB, 838,860,800 bytes.
        AddressSpaceLimit limit(qint64(800) << 20); // less than the 1 GB of a 32-bit copy
        // saveNow runs synchronously, so its exception reaches the macro directly rather than
        // through a future.
        QVERIFY_THROWS_EXCEPTION(PdfError, writer.saveNow());
    }

    void pagesInOrder()
    {
        QTemporaryDir dir;
        QImage wide(300, 100, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QImage tall(100, 300, QImage::Format_RGB32);
        tall.fill(Qt::blue);
        const QByteArray jpeg = readAll(testdata(u"images/exif-landscape-1.jpg"_s));
        // The same wide PNG and the same JPEG each appear twice with other pages between, so
        // matching pages 1 and 4 show the order is kept.
        const QString path = writePdf(dir, {pngOf(wide), pngOf(tall), jpeg, pngOf(wide), jpeg});
        QCOMPARE(qpdfPageCount(path), 5);
        QVERIFY(passesCheck(path));
        // At 10 dpi the page is about 83 × 117 pixels; the 300 × 100 image covers roughly x 8..75
        // and y 47..70, so pixel (30, 58) is red on pages 1 and 4.
        QCOMPARE(render(path, 1, 10).pixel(30, 58), render(path, 4, 10).pixel(30, 58));
        // The 100 × 300 image spans only about x 24..58, so (41, 58) is blue on page 2 but red on
        // page 1.
        QVERIFY(render(path, 2, 10).pixel(41, 58) != render(path, 1, 10).pixel(41, 58));
    }
};

QTEST_GUILESS_MAIN(TestImagePdfWriter)
#include "tst_image_pdf_writer.moc"
