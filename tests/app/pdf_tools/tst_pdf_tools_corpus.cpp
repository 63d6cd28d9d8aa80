// Every valid file of the corpus through the operations: each page keeps its size and rotation,
// compression changes no image, every result passes qpdf --check and no source changes.

#include "app/pdf_tools.h"

#include "tests/support/pdf_test_support.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;
using namespace testsupport;
using velmorin::app::PdfTools;

// Each slot runs the app's PDF operations over valid corpus files and judges the results only
// through outside tools reached by the support helpers: page lists, qpdf's check, pixel renderings
// and the pdfimages listing.
class TestPdfToolsCorpus : public QObject
{
    Q_OBJECT

private slots:
    // Every page of every valid corpus file keeps its size and rotation through each operation.
    void everyValidFileKeepsItsPages_data()
    {
        QTest::addColumn<QString>("source");
        // One row per valid corpus file, named by its file name, so a failing row names the file
        // that failed.
        for (const QString &path : validCorpusFiles())
            QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
    }

    void everyValidFileKeepsItsPages()
    {
        QFETCH(QString, source);
        Home home;
        // The hash is taken before any operation so that the last check can show that none of them
        // wrote to the source.
        const QByteArray hash = sha256(source);
        const QList<PageInfo> expected = pages(source);
        const QString merged = runTask(PdfTools::merge({source}));
        // A join of nothing but a document without pages is one blank page.
        const QList<PageInfo> blank {{QSizeF(595, 842), 0}};
        // A source with no pages gives an empty `expected`, so its merge must instead yield
        // exactly one page of 595 x 842 points with rotation 0.
        QCOMPARE(pages(merged), expected.isEmpty() ? blank : expected);
        QVERIFY(passesCheck(merged));
        const auto compressed = runTask(PdfTools::compress(source));
        QCOMPARE(pages(compressed.path), expected);
        QVERIFY(passesCheck(compressed.path));
        // The sizes that compress reports must be the real sizes on disk of the source and of the
        // file it wrote.
        QCOMPARE(compressed.before, QFileInfo(source).size());
        QCOMPARE(compressed.after, QFileInfo(compressed.path).size());
        // Bounds are 1-based and inclusive, so a 3-page file asks for pages 1 to 3; a file without
        // pages has no range to ask for.
        if (!expected.isEmpty()) {
            const QString extracted = runTask(PdfTools::extractRange(source, 1, expected.size()));
            QCOMPARE(pages(extracted), expected);
            QVERIFY(passesCheck(extracted));
        }
        QCOMPARE(sha256(source), hash);
    }

    // A copied page looks as its source page does: joins and extracts compared pixel by pixel at a
    // low resolution, the first pages of every valid corpus file.
    void copiedPagesLookAsTheirSources_data()
    {
        QTest::addColumn<QString>("source");
        for (const QString &path : validCorpusFiles())
            QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
    }

    void copiedPagesLookAsTheirSources()
    {
        QFETCH(QString, source);
        Home home;
        const qint64 count = qpdfPageCount(source);
        if (count < 1)
            QSKIP("no pages");
        // At most 16 pages are rendered, to bound the time per file; extraction starts at page 2
        // when there are 3 or more, so it is tested on a proper sub-range. With 40 pages: compared
        // 16, from 2, extract pages 2 to 16, checked against sourcePages.mid(1).
        const qint64 compared = std::min<qint64>(count, 16);
        const qint64 from = compared > 2 ? 2 : 1;
        const QString merged = runTask(PdfTools::merge({source}));
        const QString extracted = runTask(PdfTools::extractRange(source, from, compared));
        // The three renderings run at once on the thread pool; each result() call blocks until its
        // rendering is done.
        auto rendering = [compared](const QString &path) {
            return QtConcurrent::run([path, compared] { return renderAll(path, 30, compared); });
        };
        auto sourceFuture = rendering(source);
        auto mergedFuture = rendering(merged);
        auto extractedFuture = rendering(extracted);
        const QList<QImage> sourcePages = sourceFuture.result();
        // The source rendering must yield exactly `compared` pages, or the expected lists built
        // from it below would be short.
        QCOMPARE(sourcePages.size(), qsizetype(compared));
        const QList<QImage> expectedMerge = sourcePages;
        // `from` is a 1-based page number, and mid() takes a 0-based index.
        const QList<QImage> expectedExtract = sourcePages.mid(from - 1);
        for (const auto &[name, pages, expected] :
             {std::tuple {"join", mergedFuture.result(), expectedMerge},
              std::tuple {"extract", extractedFuture.result(), expectedExtract}}) {
            QCOMPARE(pages.size(), expected.size());
            for (qsizetype i = 0; i < pages.size(); ++i) {
                QCOMPARE(pages[i].size(), expected[i].size());
                // Every pixel that near() rejects at tolerance 8 is counted, so the message
                // reports how many differ instead of stopping at the first.
                int differing = 0;
                for (int y = 0; y < pages[i].height(); ++y) {
                    const auto *a = reinterpret_cast<const QRgb *>(pages[i].constScanLine(y));
                    const auto *b = reinterpret_cast<const QRgb *>(expected[i].constScanLine(y));
                    for (int x = 0; x < pages[i].width(); ++x)
                        differing += near(a[x], b[x], 8) ? 0 : 1;
                }
                QVERIFY2(differing == 0, qPrintable(u"%1, page %2: %3 pixels differ"_s.arg(QLatin1StringView(name))
                                                        .arg(i + 1)
                                                        .arg(differing)));
            }
        }
    }

    // Four fixed files with images of different colour kinds and encodings; compress must rewrite
    // their structure yet list the same images.
    void compressChangesNoImage()
    {
        Home home;
        for (const QString &name : {u"pypdf-003-pdflatex-image.pdf"_s, u"pypdf-023-cmyk-image.pdf"_s,
                                    u"qpdf-fax-decode-parms.pdf"_s, u"pypdf-019-grayscale-image.pdf"_s}) {
            const QString source = testdata(u"pdf/valid/"_s + name);
            const auto result = runTask(PdfTools::compress(source));
            const QByteArray bytes = readAll(result.path);
            // The compressed file must use object streams and a cross-reference stream.
            QVERIFY(bytes.contains("/ObjStm"));
            QVERIFY(bytes.contains("/XRef"));
            // Width, height, colour, components, bits and encoding of every image stay.
            auto images = [](const QString &path) {
                QStringList rows;
                // mid(2) skips the header and separator lines of pdfimages -list; simplified()
                // collapses the padding spaces so that section() can take the first nine
                // space-separated columns.
                for (const QString &row : QString::fromUtf8(run(u"pdfimages"_s, {u"-list"_s, path})).split(u'\n').mid(2))
                    rows.append(row.simplified().section(u' ', 0, 8));
                return rows;
            };
            QCOMPARE(images(result.path), images(source));
        }
    }

};

QTEST_GUILESS_MAIN(TestPdfToolsCorpus)
#include "tst_pdf_tools_corpus.moc"
