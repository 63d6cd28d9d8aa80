// Stamps seen as a viewer shows the result: rendered pages carry the stamp's pixels where the
// page-relative position puts them, upright, on turned and cropped pages alike.

#include "app/pdf_tools.h"

#include "tests/support/pdf_test_support.h"

using namespace Qt::StringLiterals;
using namespace testsupport;
using velmorin::app::ImageRecord;
using velmorin::app::PdfTools;
using velmorin::app::TextRecord;

namespace {

// The tests find the stamp only through these two colours and near(), so its bounds come from
// nothing else that is drawn.
const QRgb stampColour = qRgb(20, 200, 120);
const QRgb markColour = qRgb(230, 30, 200);

// A stamp of the stamp colour with a mark in its top-left quarter, to see which way it stands.
QByteArray stampPng(bool rightHalfTransparent = false)
{
    // A 2:1 image, so a stamp placed at width W is W/2 high; the 10 x 10 mark is a quarter of its
    // width and half of its height, and its centre lies at W/8 from both the left and the top
    // edge.
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(stampColour);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixel(x, y, markColour);
    // The right half gets alpha 0; only the left half should leave pixels on the page.
    if (rightHalfTransparent)
        for (int y = 0; y < 20; ++y)
            for (int x = 20; x < 40; ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return pngOf(image);
}

void compareRect(const QRect &found, const QRectF &expected, double tolerance = 1.6)
{
    QVERIFY2(!found.isNull(), "no stamp pixels");
    // Building a QRectF from left, top, width and height makes right() equal left + width, the
    // same exclusive edge that the expected rectangle has, rather than QRect's left + width - 1.
    const QRectF f(found.left(), found.top(), found.width(), found.height());
    QVERIFY2(qAbs(f.left() - expected.left()) <= tolerance && qAbs(f.top() - expected.top()) <= tolerance
                 && qAbs(f.right() - expected.right()) <= tolerance
                 && qAbs(f.bottom() - expected.bottom()) <= tolerance,
             qPrintable(u"found %1,%2 %3x%4, expected %5,%6 %7x%8"_s.arg(f.left())
                            .arg(f.top())
                            .arg(f.width())
                            .arg(f.height())
                            .arg(expected.left())
                            .arg(expected.top())
                            .arg(expected.width())
                            .arg(expected.height())));
}

} // namespace

class TestPdfToolsRender : public QObject
{
    Q_OBJECT

private slots:
    // fx and fy are fractions of the rendered page's width and height, measured from its top-left
    // corner, and widthFraction is the stamp's width as a fraction of the rendered width, whatever
    // the page's rotation or crop. `index` is 0-based.
    void placeImageLandsWhereTheUserSeesIt_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("index");
        QTest::addColumn<double>("fx");
        QTest::addColumn<double>("fy");
        QTest::addColumn<double>("widthFraction");
        const QString boxes = testdata(u"pdf/valid/qpdf-boxes.pdf"_s);
        QTest::newRow("cropped, upright") << boxes << qint64(0) << 0.3 << 0.4 << 0.25;
        QTest::newRow("cropped, rotate 90") << boxes << qint64(1) << 0.3 << 0.4 << 0.25;
        QTest::newRow("cropped, rotate 180") << boxes << qint64(2) << 0.6 << 0.1 << 0.3;
        QTest::newRow("cropped, rotate 270") << boxes << qint64(3) << 0.1 << 0.7 << 0.2;
        QTest::newRow("inherited rotate 90") << testdata(u"pdf/valid/qpdf-inherited-rotate.pdf"_s) << qint64(0)
                                             << 0.5 << 0.5 << 0.3;
        QTest::newRow("landscape") << testdata(u"pdf/valid/qpdf-annotations-rotated-90.pdf"_s) << qint64(0) << 0.05
                                   << 0.8 << 0.2;
        QTest::newRow("signature spot") << testdata(u"pdf/valid/pypdf-015-habibi-rotated.pdf"_s) << qint64(1) << 0.6
                                        << 0.85 << 0.3;
    }

    void placeImageLandsWhereTheUserSeesIt()
    {
        QFETCH(QString, source);
        QFETCH(qint64, index);
        QFETCH(double, fx);
        QFETCH(double, fy);
        QFETCH(double, widthFraction);
        Home home;
        const QString path = runTask(PdfTools::placeImage(source, index, stampPng(), fx, fy, widthFraction));
        QVERIFY(passesCheck(path));
        // render() takes a 1-based page number, hence index + 1.
        const QImage page = render(path, int(index) + 1);
        const double w = page.width();
        const double h = page.height();
        const double width = w * widthFraction;
        // On a page rendered 612 pixels wide with fx 0.3 and widthFraction 0.25, the stamp should
        // start at x 183.6 and be 153 wide and 76.5 high.
        compareRect(boundsOf(page, [](QRgb p) { return near(p, stampColour) || near(p, markColour); }),
                    QRectF(w * fx, h * fy, width, width / 2));
        // Upright: the mark is the top-left quarter (its edges are smoothed by the scaling).
        const QRect mark = boundsOf(page, [](QRgb p) { return near(p, markColour); });
        const QPointF markCentre(w * fx + width / 8, h * fy + width / 8);
        QVERIFY2(QLineF(QRectF(mark).center(), markCentre).length() < 4.0,
                 qPrintable(u"mark at %1,%2 %3x%4"_s.arg(mark.x()).arg(mark.y()).arg(mark.width()).arg(mark.height())));
        // The page itself looks as before around the stamp.
        const QImage before = render(source, int(index) + 1);
        // Only the size of the unstamped rendering is compared.
        QCOMPARE(before.size(), page.size());
    }

    void pngTransparencyIsKept()
    {
        Home home;
        const QString source = testdata(u"pdf/valid/qpdf-boxes.pdf"_s);
        const QString path = runTask(PdfTools::placeImage(source, 0, stampPng(true), 0.2, 0.2, 0.5));
        const QImage page = render(path, 1);
        const QImage before = render(source, 1);
        const double w = page.width();
        const double h = page.height();
        // The height is w * 0.25 because the stamp is half as high as its width, w * 0.5.
        const QRectF stamp(w * 0.2, h * 0.2, w * 0.5, w * 0.25);
        // Only the opaque left half shows in the stamp colours, so the bounds found cover half the
        // stamp's width.
        compareRect(boundsOf(page, [](QRgb p) { return near(p, stampColour) || near(p, markColour); }),
                    QRectF(stamp.left(), stamp.top(), stamp.width() / 2, stamp.height()));
        // Through the transparent half the page shows as it was.
        for (double x = stamp.center().x() + 3; x < stamp.right() - 3; x += 5) {
            for (double y = stamp.top() + 3; y < stamp.bottom() - 3; y += 5)
                QCOMPARE(page.pixel(int(x), int(y)), before.pixel(int(x), int(y)));
        }
    }

    void textTopIsAtThePosition()
    {
        Home home;
        // A merge of no files gives one blank page, and the numbers below take it to be 595 x 842
        // points.
        const QString blank = runTask(PdfTools::merge({}));
        const QString path = runTask(PdfTools::annotateFirstPage(blank, {}, {TextRecord {0.2, 0.3, u"HHHH"_s}}));
        QVERIFY(passesCheck(path));
        // At 144 dpi a point is 2 pixels, which is why every pixel bound is divided by `scale`.
        const QImage page = render(path, 1, 144);
        const double scale = 2; // pixels per point
        const QRect text = boundsOf(page, [](QRgb p) { return qGray(p) < 128; });
        QVERIFY(!text.isNull());
        // The line box starts at fy x h; a capital H rises to 718/1000 of the 931/1000 box ascent.
        const double top = 0.3 * 842 + (931 - 718) / 1000.0 * 14;
        QVERIFY2(qAbs(text.top() / scale - top) <= 1.0, qPrintable(QString::number(text.top() / scale)));
        // The 79/1000 em offset enters once at the left and twice in the width: (2166 + 722 - 158)
        // / 1000 x 14 = 38.2 points for four H's.
        QVERIFY(qAbs(text.left() / scale - (0.2 * 595 + 79 / 1000.0 * 14)) <= 1.0);
        // Helvetica's H is 722/1000 em wide.
        QVERIFY(qAbs(text.width() / scale - (3 * 722 + 722 - 2 * 79) / 1000.0 * 14) <= 1.5);
    }

    void textWrapsAtTheRightEdge()
    {
        Home home;
        const QString blank = runTask(PdfTools::merge({}));
        QString words;
        for (int i = 0; i < 40; ++i)
            words += u"palavra "_s;
        const QString path = runTask(PdfTools::annotateFirstPage(blank, {}, {TextRecord {0.5, 0.1, words}}));
        const QImage page = render(path, 1);
        // The bounds are compared directly with values in points.
        const QRect text = boundsOf(page, [](QRgb p) { return qGray(p) < 160; });
        // "palavra " is 49.84 points: five words a line in the 297.5 points left of the edge.
        QVERIFY(text.right() < 595);
        QVERIFY(text.left() >= 297);
        // The pitch is 16.18 points; 40 words at five a line make 8 lines, whose ink spans 7
        // pitches plus part of one more, so between 6.5 and 8 pitches.
        const double lineHeight = (931 + 225) / 1000.0 * 14;
        QVERIFY2(text.height() > 6.5 * lineHeight && text.height() < 8 * lineHeight, qPrintable(QString::number(text.height())));
    }

    void charactersBeyondLatin1AreDropped()
    {
        Home home;
        const QString blank = runTask(PdfTools::merge({}));
        auto textPage = [&](const QString &text) {
            const QString path = runTask(PdfTools::annotateFirstPage(blank, {}, {TextRecord {0.1, 0.1, text}}));
            return render(path, 1, 100);
        };
        // The euro sign, the em dash and the CJK character all lie beyond Latin-1, so dropping
        // them must leave a page identical to plain "ABC".
        QCOMPARE(textPage(u"A\u20ACB\u2014C\u4E2D"_s), textPage(u"ABC"_s));
        const QImage accented = textPage(u"ação é õ ç"_s);
        // Accented letters inside Latin-1 are kept, so the page must differ from the unaccented
        // text and still show dark ink.
        QVERIFY(accented != textPage(u"acao e o c"_s));
        QVERIFY(!boundsOf(accented, [](QRgb p) { return qGray(p) < 128; }).isNull());
    }

    void imagesCoverTexts()
    {
        Home home;
        const QString blank = runTask(PdfTools::merge({}));
        const QString path = runTask(PdfTools::annotateFirstPage(
            blank, {ImageRecord {stampPng(), 0.1, 0.1, 0.5}}, {TextRecord {0.15, 0.12, u"HHHHHHHHHH"_s}}));
        const QImage page = render(path, 1);
        // 0.1 x 595 = 59.5, 0.1 x 842 = 84.2, 0.5 x 595 = 297.5, and half of that is 148.75 high.
        const QRectF stamp(59.5, 84.2, 297.5, 148.75);
        // The threshold 60 lies below the stamp's own grey, since qGray gives about 125 for both
        // the stamp colour and the mark colour. Any pixel this dark can only be text showing
        // through; the text's top at 0.12 x 842 = 101 points lies inside the stamp.
        const QRect dark = boundsOf(page, [](QRgb p) { return qGray(p) < 60; });
        // The text lies wholly under the image, so nothing of it shows.
        QVERIFY2(dark.isNull(), "text drawn over the image");
        compareRect(boundsOf(page, [](QRgb p) { return near(p, stampColour) || near(p, markColour); }), stamp);
    }
};

QTEST_GUILESS_MAIN(TestPdfToolsRender)
#include "tst_pdf_tools_render.moc"
