// Compression is lossless as a reader sees it: every page of a compressed file renders to the very
// pixels of the same page of its source, for every file of the corpus that holds Flate streams
// (those whose encoding compression changes). And of the encodings it tries, a stream keeps the
// smallest.

#include "app/pdf_tools.h"

#include "tests/support/pdf_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

using namespace Qt::StringLiterals;
using namespace testsupport;
using velmorin::app::PdfTools;

namespace {

// Every page of the file rendered by pdftoppm at `dpi`, in page order.
QList<QImage> renderAll(const QString &path, int dpi)
{
    QTemporaryDir dir;
    const QString prefix = dir.path() + u"/page"_s;
    int code = -1;
    const QByteArray out = run(u"pdftoppm"_s, {u"-cropbox"_s, u"-r"_s, QString::number(dpi), u"-png"_s, path, prefix},
                               &code);
    if (code != 0)
        qWarning("pdftoppm %s: %s", qPrintable(path), out.constData());
    QList<QImage> pages;
    for (const QString &name : QDir(dir.path()).entryList({u"page*.png"_s}, QDir::Files, QDir::Name))
        pages.append(QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32));
    return pages;
}

// A grey image of `side` x `side` pixels: one random block repeated, which Flate alone packs tightly.
QByteArray repeatingPixels(int side)
{
    QRandomGenerator random(20261216);
    QByteArray block(4096, Qt::Uninitialized);
    for (char &byte : block)
        byte = char(random.bounded(256));
    QByteArray pixels;
    while (pixels.size() < side * side)
        pixels += block;
    pixels.truncate(side * side);
    return pixels;
}

// The pixels with a PNG predictor row by row, the row's filter changing from row to row (none, sub,
// up, average, Paeth), which breaks up the repetition Flate would have found.
QByteArray predicted(const QByteArray &pixels, int side)
{
    auto at = [&](int row, int column) { return row < 0 || column < 0 ? 0 : int(uchar(pixels[row * side + column])); };
    QByteArray out;
    for (int row = 0; row < side; ++row) {
        const int filter = row % 5;
        out += char(filter);
        for (int column = 0; column < side; ++column) {
            const int x = at(row, column), a = at(row, column - 1);
            const int b = at(row - 1, column), c = at(row - 1, column - 1);
            int guess = 0;
            if (filter == 1)
                guess = a;
            else if (filter == 2)
                guess = b;
            else if (filter == 3)
                guess = (a + b) / 2;
            else if (filter == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                guess = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
            }
            out += char((x - guess) & 0xff);
        }
    }
    return out;
}

// zlib data at zlib's best level.
QByteArray deflated(const QByteArray &data)
{
    return qCompress(data, 9).mid(4); // without Qt's length prefix
}

// A one-page PDF that shows an image stored as `stream` with the given filter keys.
QByteArray onePageWithImage(int side, const QByteArray &imageKeys, const QByteArray &stream)
{
    const QByteArray size = QByteArray::number(side);
    const QByteArray content = "q " + size + " 0 0 " + size + " 0 0 cm /Im0 Do Q";
    const QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size + " " + size
            + "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + size + " /Height " + size
            + " /ColorSpace /DeviceGray /BitsPerComponent 8 " + imageKeys + " /Length "
            + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
    };
    return pdfOf(objects);
}

// The dictionary of the file's one image, as qpdf reads it.
QJsonObject imageDictionary(const QString &path)
{
    const QJsonObject objects = QJsonDocument::fromJson(run(u"qpdf"_s, {u"--json"_s, u"--json-key=qpdf"_s, path}))
                                    .object()[u"qpdf"_s]
                                    .toArray()[1]
                                    .toObject();
    for (const QJsonValue &value : objects) {
        const QJsonObject dict = value.toObject()[u"stream"_s].toObject()[u"dict"_s].toObject();
        if (dict[u"/Subtype"_s].toString() == u"/Image"_s)
            return dict;
    }
    return {};
}

} // namespace

class TestPdfToolsCompressRender : public QObject
{
    Q_OBJECT

private slots:
    void compressedPagesRenderAsTheSource_data()
    {
        QTest::addColumn<QString>("source");
        for (const QString &path : validCorpusFiles()) {
            // Stream dictionaries stay readable in every file, object streams and encryption alike.
            if (readAll(path).contains("/FlateDecode") && qpdfPageCount(path) > 0)
                QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
        }
    }

    void compressedPagesRenderAsTheSource()
    {
        QFETCH(QString, source);
        Home home;
        const auto result = runTask(PdfTools::compress(source));
        QVERIFY(passesCheck(result.path));
        // Long documents at a lower resolution, so that the whole corpus takes moderate time.
        const int dpi = qpdfPageCount(source) > 20 ? 24 : 48;
        const QList<QImage> before = renderAll(source, dpi);
        const QList<QImage> after = renderAll(result.path, dpi);
        QVERIFY(!before.isEmpty());
        QCOMPARE(after.size(), before.size());
        for (qsizetype page = 0; page < before.size(); ++page) {
            QCOMPARE(after[page].size(), before[page].size());
            QVERIFY2(after[page] == before[page], qPrintable(u"page %1 renders differently"_s.arg(page + 1)));
        }
    }

    // An image whose PNG predictor hides the repetition in its pixels: Flate alone, without the
    // predictor, is far smaller than the predicted rows encoded anew, and that is what it keeps.
    void streamKeepsItsSmallestEncoding()
    {
        const int side = 200;
        const QByteArray pixels = repeatingPixels(side);
        const QByteArray rows = predicted(pixels, side);
        QVERIFY(deflated(rows).size() > 3 * deflated(pixels).size()); // the fixture shows what it should
        Home home;
        QTemporaryDir dir;
        const QString source = dir.filePath(u"predicted.pdf"_s);
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(onePageWithImage(side, "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 1 "
                                          "/BitsPerComponent 8 /Columns 200 >>",
                                    deflated(rows)));
        file.close();
        QVERIFY(passesCheck(source));

        const auto result = runTask(PdfTools::compress(source));
        QVERIFY(passesCheck(result.path));
        const QJsonObject image = imageDictionary(result.path);
        QCOMPARE(image[u"/Filter"_s].toString(), u"/FlateDecode"_s);
        QVERIFY2(!image.contains(u"/DecodeParms"_s), "the predictor stays although Flate alone is smaller");
        QVERIFY(image[u"/Length"_s].toInt() <= deflated(pixels).size());
        const QList<QImage> before = renderAll(source, 72);
        const QList<QImage> after = renderAll(result.path, 72);
        QCOMPARE(after.size(), 1);
        QVERIFY(after[0] == before[0]);
    }
};

QTEST_GUILESS_MAIN(TestPdfToolsCompressRender)
#include "tst_pdf_tools_compress_render.moc"
