// Compression is lossless as a reader sees it: every page of a compressed file renders to the very
// pixels of the same page of its source, for every file of the corpus that holds Flate streams
// (those whose encoding compression changes).

#include "app/pdf_tools.h"

#include "tests/support/pdf_test_support.h"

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

} // namespace

class TestPdfToolsCompressRender : public QObject
{
    Q_OBJECT

private slots:
    void compressedPagesRenderAsTheSource_data()
    {
        QTest::addColumn<QString>("source");
        const QDir dir(testdata(u"pdf/valid"_s));
        for (const QString &name : dir.entryList({u"*.pdf"_s}, QDir::Files, QDir::Name)) {
            const QString path = dir.filePath(name);
            // Stream dictionaries stay readable in every file, object streams and encryption alike.
            if (readAll(path).contains("/FlateDecode") && qpdfPageCount(path) > 0)
                QTest::newRow(qPrintable(name)) << path;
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
};

QTEST_GUILESS_MAIN(TestPdfToolsCompressRender)
#include "tst_pdf_tools_compress_render.moc"
