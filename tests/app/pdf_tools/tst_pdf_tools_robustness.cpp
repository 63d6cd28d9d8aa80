// Every operation over every damaged and password-protected file of the corpus either succeeds
// with a valid result or fails with its message: nothing crashes, no partial file stays, no source
// file changes.

#include "app/pdf_tools.h"
#include "platform/pdf/pdf_error.h"

#include "tests/support/pdf_test_support.h"

using namespace Qt::StringLiterals;
using namespace testsupport;
using velmorin::app::ImageRecord;
using velmorin::app::PdfTools;
using velmorin::app::TextRecord;
using velmorin::pdf::PdfError;

class TestPdfToolsRobustness : public QObject
{
    Q_OBJECT

private slots:
    // Builds one row for each file of pdf/damaged and pdf/encrypted times each of the eight
    // operations, named after the file and the operation. For example, three damaged files and two
    // encrypted ones give 40 rows.
    void everyOperation_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("operation");
        const QStringList operations {u"pageCount"_s, u"merge"_s, u"mergeWithOther"_s, u"extractRange"_s,
                                      u"splitEvery"_s, u"compress"_s, u"placeImage"_s, u"annotateFirstPage"_s};
        for (const QString &folder : {u"pdf/damaged"_s, u"pdf/encrypted"_s}) {
            const QDir dir(testdata(folder));
            // Only regular files are listed, in name order, so rows keep the same names and order
            // from run to run.
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
                for (const QString &operation : operations)
                    QTest::newRow(qPrintable(name + u' ' + operation)) << dir.filePath(name) << operation;
            }
        }
    }

    // Each row ends in one of two ways: either every returned path passes the check and only those
    // files sit in the documents directory, or a PdfError with a non-empty message is thrown and
    // no result exists. In both cases the source keeps its hash.
    void everyOperation()
    {
        QFETCH(QString, source);
        QFETCH(QString, operation);
        Home home;
        // The hash is taken before the operation runs, so the comparison after it proves the
        // source file was never written to.
        const QByteArray hash = sha256(source);
        QImage stamp(16, 8, QImage::Format_ARGB32);
        stamp.fill(QColor(0, 0, 255, 128));
        const QByteArray png = pngOf(stamp);
        // This readable file is placed before and after the source in mergeWithOther, so the
        // damaged or encrypted input sits in the middle of a join.
        const QString other = testdata(u"pdf/valid/pypdf-024-annotated_pdf.pdf"_s);

        QStringList results;
        bool failed = false;
        try {
            // pageCount writes no file, so results stays empty and the count being zero or more is
            // its only check.
            if (operation == u"pageCount")
                QVERIFY(runTask(PdfTools::pageCount(source)) >= 0);
            else if (operation == u"merge")
                results << runTask(PdfTools::merge({source}));
            else if (operation == u"mergeWithOther")
                results << runTask(PdfTools::merge({other, source, other}));
            else if (operation == u"extractRange")
                results << runTask(PdfTools::extractRange(source, 1, 2));
            else if (operation == u"splitEvery")
                results << runTask(PdfTools::splitEvery(source, 1));
            else if (operation == u"compress")
                results << runTask(PdfTools::compress(source)).path;
            else if (operation == u"placeImage")
                results << runTask(PdfTools::placeImage(source, 0, png, 0.5, 0.5, 0.25));
            else
                results << runTask(PdfTools::annotateFirstPage(source, {ImageRecord {png, 0.1, 0.1, 0.2}},
                                                               {TextRecord {0.2, 0.2, u"Revisado: ação"_s}}));
        } catch (const PdfError &error) {
            // Only PdfError is caught here; any other exception escapes the test function and
            // fails the row.
            failed = true;
            QVERIFY(!error.message().isEmpty());
            qInfo("%s: %s", qPrintable(operation), error.what());
        }

        QCOMPARE(sha256(source), hash);
        QStringList names;
        for (const QString &path : results) {
            QVERIFY2(passesCheck(path), qPrintable(path));
            names << QFileInfo(path).fileName();
        }
        // Sorted so the comparison with the directory listing goes by name, whatever order an
        // operation such as splitEvery returned its paths in.
        names.sort();
        // Only the results themselves are in the documents directory: no temporary or partial file.
        if (QFileInfo::exists(home.documents()))
            QCOMPARE(home.files(), names);
        // results only grows after runTask returns, so a thrown operation must leave it empty.
        if (failed)
            QVERIFY(results.isEmpty());
    }

    // The corpus's damaged files also appear among readable ones in one join.
    void mergeAroundDamagedFiles()
    {
        Home home;
        const QString a = testdata(u"pdf/damaged/qpdf-xref-compressed-in-compressed.pdf"_s);
        const QString b = testdata(u"pdf/damaged/qpdf-append-xref-loop.pdf"_s);
        const QString path = runTask(PdfTools::merge({a, b, a}));
        // a is joined twice, so 90 is its page count twice plus b's page count.
        QCOMPARE(qpdfPageCount(path), 90);
        QVERIFY(passesCheck(path));
    }
};

QTEST_GUILESS_MAIN(TestPdfToolsRobustness)
#include "tst_pdf_tools_robustness.moc"
