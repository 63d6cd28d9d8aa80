// The document layer's own facts: Helvetica's encoding and widths, JPEG and PNG reading, page
// geometry of rotated and cropped pages, and the failures of loading.

#include "platform/pdf/pdf_bitmap.h"
#include "platform/pdf/pdf_document.h"
#include "platform/pdf/pdf_error.h"
#include "platform/pdf/pdf_font.h"
#include "platform/pdf/pdf_real.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QtTest>

#include <clocale>
#include <limits>

using namespace Qt::StringLiterals;
using namespace velmorin::pdf;

namespace {

// The data directory macro is a string literal pasted in front of "/" at compile time.
QString testdata(const QString &relative)
{
    return QStringLiteral(VELMORIN_TESTDATA_DIR "/") + relative;
}

// A file that cannot be opened yields empty bytes, which the later checks then reject.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

class TestPdfLayer : public QObject
{
    Q_OBJECT

private slots:
    void encodeKeepsLatin1Only_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoded");
        // ç, ã, é, õ and Ç are in Latin-1 and become the single bytes E7, E3, E9, F5 and C7.
        QTest::newRow("portuguese") << u"ação é õ Ç"_s << QByteArray("a\xE7\xE3o \xE9 \xF5 \xC7");
        QTest::newRow("euro dropped") << u"10 €"_s << QByteArray("10 ");
        QTest::newRow("dash and cjk dropped") << u"a—b中c"_s << QByteArray("abc");
        // U+0001 and U+0085 are control characters and are dropped; U+00A0, the no-break space, is
        // printable Latin-1 and stays as byte A0.
        QTest::newRow("controls dropped") << u"a\u0001b\u0085c\u00A0"_s << QByteArray("abc\xA0");
        // The newline is the one control kept, since wrap treats it as a line break.
        QTest::newRow("line break kept") << u"a\nb"_s << QByteArray("a\nb");
        // The emoji, two UTF-16 units, is dropped whole, leaving no stray byte.
        QTest::newRow("emoji dropped") << u"ok 😀"_s << QByteArray("ok ");
    }

    void encodeKeepsLatin1Only()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoded);
        QCOMPARE(PdfStandardFont::encode(text), encoded);
    }

    void helveticaWidths_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("units");
        // Widths are in thousandths of the font size: H 722, e 556, l 222 twice, o 556, together
        // 2278.
        QTest::newRow("Hello") << QByteArray("Hello") << 722.0 + 556 + 222 + 222 + 556;
        QTest::newRow("space and digits") << QByteArray(" 0123") << 278.0 + 4 * 556;
        QTest::newRow("W and i") << QByteArray("Wi") << 944.0 + 222;
        // The Latin-1 bytes E7 and E3 take the widths 500 and 556.
        QTest::newRow("c cedilla, a tilde") << QByteArray("\xE7\xE3") << 500.0 + 556;
        QTest::newRow("at sign") << QByteArray("@") << 1015.0;
    }

    void helveticaWidths()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, units);
        const PdfStandardFont font;
        // A default PdfStandardFont measures at 14 points: "Hello" gives 2278 / 1000 × 14 =
        // 31.892.
        QCOMPARE(font.width(text), units / 1000 * 14);
    }

    void wrapFitsTheWidth_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<QList<QByteArray>>("lines");
        // "aaa" is 3 x 556 / 1000 x 14 = 23.352 points, a space 3.892.
        QTest::newRow("fits") << QByteArray("aaa aaa") << 60.0 << QList<QByteArray> {"aaa aaa"};
        // 50.596 exceeds 40, so the line breaks at the space, and the space is in neither line.
        QTest::newRow("breaks at the space") << QByteArray("aaa aaa") << 40.0 << QList<QByteArray> {"aaa", "aaa"};
        // Two words and the space total 23.352 × 2 + 3.892 = 50.596, exactly the width: a line
        // equal to the width still fits.
        QTest::newRow("exactly") << QByteArray("aaa aaa") << 50.596 << QList<QByteArray> {"aaa aaa"};
        // A word wider than the line is cut: three a's take 23.352 ≤ 24, four would take 31.136.
        QTest::newRow("long word broken") << QByteArray("aaaaaa") << 24.0 << QList<QByteArray> {"aaa", "aaa"};
        // Each newline ends a line, so two in a row give an empty line between.
        QTest::newRow("line breaks") << QByteArray("a\n\nb") << 100.0 << QList<QByteArray> {"a", "", "b"};
        // A width of zero or less turns wrapping off instead of giving one character per line.
        QTest::newRow("no width, no wrap") << QByteArray("aaa aaa aaa") << 0.0 << QList<QByteArray> {"aaa aaa aaa"};
        QTest::newRow("negative width") << QByteArray("aaa aaa") << -5.0 << QList<QByteArray> {"aaa aaa"};
    }

    void wrapFitsTheWidth()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, width);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(PdfStandardFont().wrap(text, width), lines);
    }

    void jpegOrientation_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("size");
        for (int i = 0; i <= 8; ++i) {
            // Orientations 5 to 8 swap the axes, so those landscape files store 1200 × 1800 pixels
            // that show as 1800 × 1200 when turned.
            const QSize stored = i >= 5 ? QSize(1200, 1800) : QSize(1800, 1200);
            // Orientation 0 is invalid and is reported as 1.
            QTest::addRow("landscape %d", i) << u"images/exif-landscape-%1.jpg"_s.arg(i) << (i == 0 ? 1 : i) << stored;
            QTest::addRow("portrait %d", i) << u"images/exif-portrait-%1.jpg"_s.arg(i) << (i == 0 ? 1 : i)
                                            << stored.transposed();
        }
        QTest::newRow("camera") << u"images/camera-canon_hdr_NO-orient6.jpg"_s << 6 << QSize(2048, 1536);
        QTest::newRow("phone") << u"images/large-4608px-HMD_Nokia_8.3_5G.jpg"_s << 1 << QSize(4608, 1976);
    }

    void jpegOrientation()
    {
        QFETCH(QString, file);
        QFETCH(int, orientation);
        QFETCH(QSize, size);
        // The reported size is the stored one, not the upright one.
        const auto info = readJpegInfo(readAll(testdata(file)));
        QVERIFY(info.has_value());
        QCOMPARE(info->orientation, orientation);
        QCOMPARE(QSize(info->width, info->height), size);
        QCOMPARE(info->components, 3);
    }

    void cmykJpegIsInverted()
    {
        const PdfBitmap bitmap = PdfBitmap::fromBytes(readAll(testdata(u"images/cmyk-pil_sample_cmyk.jpg"_s)));
        // The CMYK JPEG is still carried as JPEG data rather than decoded to samples.
        QVERIFY(bitmap.data().jpeg);
        QCOMPARE(bitmap.data().components, 4);
        // The file is read as four-component data marked as having inverted CMYK values.
        QCOMPARE(bitmap.data().invertedCmyk, true);
    }

    void pngSamples_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("components");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("alpha");
        // Alpha is kept apart from the colour samples: RGBA gives 3 components and a separate
        // mask.
        QTest::newRow("rgba8") << u"images/pngsuite-basn6a08-rgba8.png"_s << 3 << 8 << true;
        QTest::newRow("rgba16") << u"images/pngsuite-basn6a16-rgba16.png"_s << 3 << 16 << true;
        QTest::newRow("gray8") << u"images/pngsuite-basn0g08-gray8.png"_s << 1 << 8 << false;
        QTest::newRow("gray16") << u"images/pngsuite-basn0g16-gray16.png"_s << 1 << 16 << false;
        QTest::newRow("rgb16") << u"images/pngsuite-basn2c16-rgb16.png"_s << 3 << 16 << false;
        // A palette image is expanded to 8-bit RGB.
        QTest::newRow("palette") << u"images/pngsuite-basn3p08-palette.png"_s << 3 << 8 << false;
        // Grey with alpha gives one grey component plus a mask.
        QTest::newRow("gray and alpha signature") << u"images/signature-graya.png"_s << 1 << 8 << true;
    }

    void pngSamples()
    {
        QFETCH(QString, file);
        QFETCH(int, components);
        QFETCH(int, bits);
        QFETCH(bool, alpha);
        const QByteArray bytes = readAll(testdata(file));
        const PdfBitmap bitmap = PdfBitmap::fromBytes(bytes);
        const auto &d = bitmap.data();
        QVERIFY(!d.jpeg);
        QCOMPARE(d.components, components);
        QCOMPARE(d.bitsPerComponent, bits);
        QCOMPARE(!d.alpha.isEmpty(), alpha);
        // Samples are packed with no row padding: width × height × components × bytes per sample,
        // e.g. 6 bytes a pixel for 16-bit RGB.
        QCOMPARE(d.samples.size(), qsizetype(d.width) * d.height * components * bits / 8);
        // Lossless: the samples give back the decoded picture.
        const QImage original = QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32);
        // A pixel inside the image: halfway across, a third of the way down.
        const int x = d.width / 2, y = d.height / 3;
        const auto *s = reinterpret_cast<const unsigned char *>(d.samples.constData());
        // Offset of that pixel's first component; for 16-bit data it is the high byte, PDF samples
        // being big-endian.
        const qsizetype at = (qsizetype(y) * d.width + x) * components * bits / 8;
        // Qt's 8-bit value for a 16-bit sample may differ from its high byte by one through
        // rounding, hence a tolerance of 1 for 16 bits only. For grey images the red channel
        // equals the grey value.
        QVERIFY(qAbs(int(s[at]) - qRed(original.pixel(x, y))) <= (bits == 16 ? 1 : 0));
    }

    void onlyPngAndJpegMakeStamps_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("webp") << u"images/libwebp-test.webp"_s;
        QTest::newRow("gif") << u"images/pillow-hopper.gif"_s;
        QTest::newRow("bmp") << u"images/pillow-hopper.bmp"_s;
        QTest::newRow("tiff") << u"images/pillow-hopper.tif"_s;
        QTest::newRow("pdf") << u"pdf/valid/qpdf-boxes.pdf"_s;
    }

    void onlyPngAndJpegMakeStamps()
    {
        QFETCH(QString, file);
        const QByteArray bytes = readAll(testdata(file));
        QVERIFY_THROWS_EXCEPTION(PdfError, PdfBitmap::fromBytes(bytes));
        // The macro above proved the call throws; calling it again here reads the message.
        try {
            PdfBitmap::fromBytes(bytes);
        } catch (const PdfError &error) {
            // Every unsupported format gives this same message.
            QCOMPARE(error.message(), u"Invalid/Unsupported image stream"_s);
        }
    }

    void truncatedPngFails()
    {
        // The first 60 bytes of a valid PNG: signature and header are there, image data is not.
        const QByteArray bytes = readAll(testdata(u"images/signature-graya.png"_s)).left(60);
        QVERIFY_THROWS_EXCEPTION(PdfError, PdfBitmap::fromBytes(bytes));
        // A start-of-image marker and the start of an APP0 marker with nothing after it.
        QVERIFY_THROWS_EXCEPTION(PdfError, PdfBitmap::fromBytes(QByteArray("\xFF\xD8\xFF\xE0", 4)));
    }

    void pageGeometry_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("rotation");
        const QString boxes = u"pdf/valid/qpdf-boxes.pdf"_s;
        // The reported size is the crop box, 572 × 732, not the larger media box.
        QTest::newRow("crop box") << boxes << 0 << QSizeF(572, 732) << 0;
        // A rotation of 90 or 270 swaps the reported width and height.
        QTest::newRow("crop box, 90") << boxes << 1 << QSizeF(732, 572) << 90;
        QTest::newRow("crop box, 180") << boxes << 2 << QSizeF(572, 732) << 180;
        QTest::newRow("crop box, 270") << boxes << 3 << QSizeF(732, 572) << 270;
        // The rotation comes from a parent node of the page tree, not from the page itself.
        QTest::newRow("inherited rotation") << u"pdf/valid/qpdf-inherited-rotate.pdf"_s << 0 << QSizeF(792, 612) << 90;
        QTest::newRow("landscape") << u"pdf/valid/qpdf-annotations-rotated-90.pdf"_s << 0 << QSizeF(792, 612) << 0;
        QTest::newRow("letter") << u"pdf/valid/pypdf-010-pdflatex-forms.pdf"_s << 0 << QSizeF(612, 792) << 0;
        QTest::newRow("a4 in fractions of a point")
            << u"pdf/valid/pypdf-001-minimal-document.pdf"_s << 0 << QSizeF(595.276, 841.89) << 0;
    }

    void pageGeometry()
    {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QSizeF, size);
        QFETCH(int, rotation);
        PdfDocument document = PdfDocument::load(readAll(testdata(file)));
        const PdfPage page = document.page(index);
        QCOMPARE(page.size(), size);
        // With no margins set the client size equals the page size.
        QCOMPARE(page.clientSize(), size);
        QCOMPARE(page.rotation(), rotation);
        // A template captures the page as shown, rotation included, so its size matches the
        // page's.
        QCOMPARE(page.createTemplate().size(), size);
    }

    void templateOutlivesItsDocument()
    {
        PdfDocument result;
        {
            PdfDocument source = PdfDocument::load(readAll(testdata(u"pdf/valid/qpdf-boxes.pdf"_s)));
            const PdfTemplate first = source.page(1).createTemplate();
            // The source is disposed before the template is drawn, so the template must hold what
            // it draws on its own.
            source.dispose();
            // setPageSize applies to pages added afterwards: this first page gets the rotated 732
            // × 572.
            result.setPageSize(first.size());
            // Drawn at the origin at full size, that is edge to edge.
            result.addPage().graphics().drawTemplate(first, {0, 0}, first.size());
        }
        // Drawn elsewhere than edge to edge it is placed as a form, still vector.
        PdfDocument source = PdfDocument::load(readAll(testdata(u"pdf/valid/qpdf-boxes.pdf"_s)));
        const PdfTemplate second = source.page(2).createTemplate();
        source.dispose();
        // Changed before the second addPage, so only page 2 is 600 × 800.
        result.setPageSize({600, 800});
        result.setMargins(10);
        PdfPage page = result.addPage();
        // 10 points of margin on every side: 600 − 20 by 800 − 20.
        QCOMPARE(page.clientSize(), QSizeF(580, 780));
        // Half size at (20, 20): it cannot stand in for the whole page, so it is placed as a form.
        page.graphics().drawTemplate(second, {20, 20}, second.size() / 2);
        const QByteArray bytes = result.save();
        PdfDocument reloaded = PdfDocument::load(bytes);
        QCOMPARE(reloaded.pageCount(), 2);
        QCOMPARE(reloaded.page(0).size(), QSizeF(732, 572));
        QCOMPARE(reloaded.page(1).size(), QSizeF(600, 800));
        // The form XObject subtype in the saved bytes shows the placement stayed vector.
        QVERIFY(bytes.contains("/Subtype /Form"));
    }

    // PDF syntax has one form of a real, whatever decimal separator the process locale uses.
    void realsAreWrittenWithAPoint_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("zero") << 0.0 << QByteArray("0");
        QTest::newRow("whole") << 595.0 << QByteArray("595");
        QTest::newRow("half") << 0.5 << QByteArray("0.5");
        QTest::newRow("negative") << -642.519685 << QByteArray("-642.519685");
        // Six decimal places at most: 481.8897637795275 rounds to 481.889764; trailing zeros go,
        // so 0.5 stays 0.5 and 595 has no point.
        QTest::newRow("rounded to six decimals") << 481.8897637795275 << QByteArray("481.889764");
        QTest::newRow("small, no exponent") << 1.5e-5 << QByteArray("0.000015");
        // Never an exponent: 1e15 is written out in full.
        QTest::newRow("large, no exponent") << 1e15 << QByteArray("1000000000000000");
        // −1e−9 rounds to −0.000000 and is written as a plain 0 without its sign.
        QTest::newRow("negative rounding to zero") << -1e-9 << QByteArray("0");
        // NaN and infinities have no PDF form and are written as 0.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QByteArray("0");
        QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << QByteArray("0");
    }

    void realsAreWrittenWithAPoint()
    {
        // Under a Portuguese locale this runs with the C library's decimal comma in effect.
        if (qEnvironmentVariable("LC_ALL").startsWith(u"pt_BR"_s))
            QCOMPARE(*std::localeconv()->decimal_point, ',');
        QFETCH(double, value);
        QFETCH(QByteArray, written);
        // pdfReal returns a std::string, converted here for the comparison.
        QCOMPARE(QByteArray::fromStdString(pdfReal(value)), written);
    }

    void realsAreReadWithAPoint_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("fraction") << QByteArray("841.889764") << 841.889764;
        QTest::newRow("whole") << QByteArray("595") << 595.0;
        // A sign and a missing integer or fraction part are both accepted.
        QTest::newRow("no leading digit") << QByteArray("-.5") << -0.5;
        QTest::newRow("no fraction digit") << QByteArray("+3.") << 3.0;
        // The result is 0, not 841: a comma is no separator, and text that is not wholly a number
        // gives 0.
        QTest::newRow("decimal comma") << QByteArray("841,89") << 0.0;
        QTest::newRow("not a number") << QByteArray("abc") << 0.0;
        // Empty text gives 0 rather than an error.
        QTest::newRow("empty") << QByteArray() << 0.0;
    }

    void realsAreReadWithAPoint()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, value);
        QCOMPARE(pdfRealValue(text.toStdString()), value);
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // Content decides, not the extension: PNG bytes under a .pdf name are refused.
        QTest::newRow("png under a pdf name") << u"pdf/damaged/not-a-pdf-png-renamed.pdf"_s << u"O arquivo não é um PDF."_s;
        QTest::newRow("text") << u"pdf/damaged/qpdf-bad1-not-pdf-text.pdf"_s << u"O arquivo não é um PDF."_s;
        // A file that needs a user password is refused, with the older and the AES-256 encryption
        // alike.
        QTest::newRow("user password") << u"pdf/encrypted/qpdf-20-pages-user-pw.pdf"_s
                                       << u"O PDF está protegido por senha."_s;
        QTest::newRow("aes-256 password") << u"pdf/encrypted/qpdf-enc-R6-V5-AES256-user-view.pdf"_s
                                          << u"O PDF está protegido por senha."_s;
        QTest::newRow("damaged") << u"pdf/damaged/qpdf-issue-99.pdf"_s
                                 << u"O PDF está danificado e não pôde ser reparado."_s;
        // The empty file name stands for empty bytes, handled in loadFailures.
        QTest::newRow("empty bytes") << QString() << u"O arquivo não é um PDF."_s;
    }

    void loadFailures()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        const QByteArray bytes = file.isEmpty() ? QByteArray() : readAll(testdata(file));
        try {
            PdfDocument::load(bytes);
            // Reached only when load returns instead of throwing.
            QFAIL("loaded");
        } catch (const PdfError &error) {
            QCOMPARE(error.message(), message);
            // what() carries the same message in UTF-8, so code catching std::exception sees the
            // Portuguese text intact.
            QCOMPARE(QString::fromUtf8(error.what()), message);
        }
    }

    void ownerPasswordOnlyFilesOpen()
    {
        // Encrypted with an owner password only, the file opens without asking for one.
        PdfDocument document = PdfDocument::load(readAll(testdata(u"pdf/valid/qpdf-enc-R3-V2-owner-only.pdf"_s)));
        QCOMPARE(document.pageCount(), 30);
    }
};

QTEST_GUILESS_MAIN(TestPdfLayer)
#include "tst_pdf_layer.moc"
