// The document operations on real files: page counts, sizes and rotations of every result, the
// clamping edge cases, result names and the atomic result write.

#include "app/pdf_tools.h"
#include "platform/pdf/pdf_error.h"

#include "tests/support/pdf_test_support.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <limits>

using namespace Qt::StringLiterals;
using namespace testsupport;
using velmorin::app::ImageRecord;
using velmorin::app::PdfTools;
using velmorin::app::TextRecord;
using velmorin::pdf::PdfError;

class TestPdfTools : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_fixtures;
    QString m_five;      // five pages of different sizes
    QString m_fivePlain; // five pages without images
    QString m_zero = testdata(u"pdf/valid/qpdf-empty-zero-pages.pdf"_s);
    QList<PageInfo> m_fivePages;

    // The source page numbers (1-based) of a result's pages, told apart by their sizes.
    QList<int> sourcePagesOf(const QString &result)
    {
        QList<int> numbers;
        for (const PageInfo &page : pages(result))
            numbers.append(int(m_fivePages.indexOf(page)) + 1);
        return numbers;
    }

private slots:
    void initTestCase()
    {
        m_five = m_fixtures.filePath(u"five.pdf"_s);
        m_fivePlain = m_fixtures.filePath(u"five-plain.pdf"_s);
        int code = -1;
        run(u"qpdf"_s, {u"--empty"_s, u"--pages"_s, testdata(u"pdf/valid/qpdf-fax-decode-parms.pdf"_s), u"1-5"_s,
                        u"--"_s, m_five},
            &code);
        QCOMPARE(code, 0);
        run(u"qpdf"_s, {u"--empty"_s, u"--pages"_s, testdata(u"pdf/valid/qpdf-hybrid-xref.pdf"_s), u"1-5"_s,
                        u"--"_s, m_fivePlain},
            &code);
        QCOMPARE(code, 0);
        m_fivePages = pages(m_five);
        QCOMPARE(m_fivePages.size(), 5);
    }

    void extractRange_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("0 to 2") << qint64(0) << qint64(2) << u"paginas_1_a_2"_s << QList<int> {1, 2};
        QTest::newRow("4 to 2") << qint64(4) << qint64(2) << u"paginas_4_a_4"_s << QList<int> {4};
        QTest::newRow("7 to 9") << qint64(7) << qint64(9) << u"paginas_5_a_5"_s << QList<int> {5};
        QTest::newRow("-3 to 100") << qint64(-3) << qint64(100) << u"paginas_1_a_5"_s << QList<int> {1, 2, 3, 4, 5};
        QTest::newRow("2 to 3") << qint64(2) << qint64(3) << u"paginas_2_a_3"_s << QList<int> {2, 3};
        QTest::newRow("64-bit extremes") << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::max()
                                         << u"paginas_1_a_5"_s << QList<int> {1, 2, 3, 4, 5};
        QTest::newRow("largest first") << std::numeric_limits<qint64>::max() << std::numeric_limits<qint64>::min()
                                       << u"paginas_5_a_5"_s << QList<int> {5};
    }

    void extractRange()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(QString, word);
        QFETCH(QList<int>, expected);
        Home home;
        const QString path = runTask(PdfTools::extractRange(m_five, from, to));
        QVERIFY2(QFileInfo(path).fileName().startsWith(u"VelmorinPDF_"_s + word + u'_'), qPrintable(path));
        QCOMPARE(sourcePagesOf(path), expected);
        QVERIFY(passesCheck(path));
        QCOMPARE(home.files(), QStringList {QFileInfo(path).fileName()});
    }

    void splitEvery_data()
    {
        QTest::addColumn<qint64>("step");
        QTest::addColumn<QList<QList<int>>>("chunks");
        const QList<QList<int>> singles {{1}, {2}, {3}, {4}, {5}};
        QTest::newRow("2") << qint64(2) << QList<QList<int>> {{1, 2}, {3, 4}, {5}};
        QTest::newRow("1") << qint64(1) << singles;
        QTest::newRow("0") << qint64(0) << singles;
        QTest::newRow("-7") << qint64(-7) << singles;
        QTest::newRow("smallest 64-bit") << std::numeric_limits<qint64>::min() << singles;
        QTest::newRow("5") << qint64(5) << QList<QList<int>> {{1, 2, 3, 4, 5}};
        QTest::newRow("6") << qint64(6) << QList<QList<int>> {{1, 2, 3, 4, 5}};
        QTest::newRow("largest 64-bit") << std::numeric_limits<qint64>::max() << QList<QList<int>> {{1, 2, 3, 4, 5}};
        QTest::newRow("4") << qint64(4) << QList<QList<int>> {{1, 2, 3, 4}, {5}};
    }

    void splitEvery()
    {
        QFETCH(qint64, step);
        QFETCH(QList<QList<int>>, chunks);
        Home home;
        const QStringList paths = runTask(PdfTools::splitEvery(m_five, step));
        QCOMPARE(paths.size(), chunks.size());
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QList<int> expected = chunks[i];
            QCOMPARE(sourcePagesOf(paths[i]), expected);
            const QString word = u"paginas_%1_a_%2_"_s.arg(expected.first()).arg(expected.last());
            QVERIFY2(QFileInfo(paths[i]).fileName().startsWith(u"VelmorinPDF_"_s + word), qPrintable(paths[i]));
            QVERIFY(passesCheck(paths[i]));
        }
        QCOMPARE(home.files().size(), chunks.size());
    }

    void splitOfZeroPagesWritesNothing()
    {
        Home home;
        QCOMPARE(runTask(PdfTools::splitEvery(m_zero, 2)), QStringList());
        QCOMPARE(home.files(), QStringList());
    }

    void placeImageClampsThePage_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<int>("stamped");
        QTest::newRow("first") << qint64(0) << 1;
        QTest::newRow("third") << qint64(2) << 3;
        QTest::newRow("past the last") << qint64(9) << 5;
        QTest::newRow("largest 64-bit") << std::numeric_limits<qint64>::max() << 5;
        QTest::newRow("negative") << qint64(-1) << 1;
        QTest::newRow("smallest 64-bit") << std::numeric_limits<qint64>::min() << 1;
    }

    void placeImageClampsThePage()
    {
        QFETCH(qint64, index);
        QFETCH(int, stamped);
        Home home;
        QImage stamp(8, 4, QImage::Format_RGB32);
        stamp.fill(Qt::red);
        const QString path = runTask(PdfTools::placeImage(m_fivePlain, index, pngOf(stamp), 0.1, 0.1, 0.3));
        QVERIFY(QFileInfo(path).fileName().startsWith(u"VelmorinPDF_assinado_"_s));
        QVERIFY(passesCheck(path));
        QCOMPARE(pages(path), pages(m_fivePlain));
        // pdfimages lists the page of every image; only the stamped page has one.
        const QString list = QString::fromUtf8(run(u"pdfimages"_s, {u"-list"_s, path}));
        const QStringList rows = list.split(u'\n', Qt::SkipEmptyParts).mid(2);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].simplified().section(u' ', 0, 0).toInt(), stamped);
    }

    void merge_data()
    {
        QTest::addColumn<QStringList>("sources");
        const QString boxes = testdata(u"pdf/valid/qpdf-boxes.pdf"_s);
        const QString landscape = testdata(u"pdf/valid/qpdf-annotations-rotated-90.pdf"_s);
        QTest::newRow("one file") << QStringList {boxes};
        QTest::newRow("same file twice") << QStringList {boxes, boxes};
        QTest::newRow("zero pages among them") << QStringList {m_zero, boxes, m_zero};
        QTest::newRow("different sizes and rotations")
            << QStringList {boxes, landscape, testdata(u"pdf/valid/qpdf-inherited-rotate.pdf"_s),
                            testdata(u"pdf/valid/pypdf-015-habibi-rotated.pdf"_s)};
    }

    void merge()
    {
        QFETCH(QStringList, sources);
        Home home;
        const QString path = runTask(PdfTools::merge(sources));
        QVERIFY(QFileInfo(path).fileName().startsWith(u"VelmorinPDF_unido_"_s));
        QList<PageInfo> expected;
        for (const QString &source : sources)
            expected += pages(source);
        QCOMPARE(pages(path), expected);
        QVERIFY(passesCheck(path));
    }

    void mergeOfNothingIsOneBlankPage()
    {
        Home home;
        const QString path = runTask(PdfTools::merge({}));
        QCOMPARE(qpdfPageCount(path), 1);
        QCOMPARE(pages(path), (QList<PageInfo> {{QSizeF(595, 842), 0}}));
        QVERIFY(passesCheck(path));
    }

    void mergeKeepsLinksAndFormFields()
    {
        Home home;
        const QString forms = testdata(u"pdf/valid/qpdf-sample-form.pdf"_s);
        const QString links = testdata(u"pdf/valid/pypdf-016-libre-office-link.pdf"_s);
        const QString path = runTask(PdfTools::merge({forms, links}));
        const QByteArray json = run(u"qpdf"_s, {u"--json"_s, u"--json-key=acroform"_s, path});
        QVERIFY2(json.count("\"fullname\"") == 17, json.left(400).constData());
        QVERIFY(passesCheck(path));
        const QByteArray bytes = readAll(path);
        QVERIFY(bytes.contains("/Link"));
    }

    // A file named more than once in a join: every copy of a page has annotations of its own that
    // name it as their page, and every copy of a form has fields of its own.
    void mergeOfOneFileThriceGivesEachCopyItsOwnAnnotations_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("links") << testdata(u"pdf/valid/pypdf-006-pdflatex-outline.pdf"_s);
        QTest::newRow("markup with popups") << testdata(u"pdf/valid/pypdf-024-annotated_pdf.pdf"_s);
        QTest::newRow("form fields") << testdata(u"pdf/valid/pypdf-012-libreoffice-form.pdf"_s);
        QTest::newRow("form, links and attachment") << testdata(u"pdf/valid/qpdf-annotations-rotated-90.pdf"_s);
    }

    void mergeOfOneFileThriceGivesEachCopyItsOwnAnnotations()
    {
        QFETCH(QString, source);
        Home home;
        const QString path = runTask(PdfTools::merge({source, source, source}));
        QVERIFY(passesCheck(path));
        const QList<PageInfo> once = pages(source);
        QCOMPARE(pages(path), once + once + once);

        const QJsonObject objects = QJsonDocument::fromJson(run(u"qpdf"_s, {u"--json"_s, u"--json-key=qpdf"_s, path}))
                                        .object()
                                        .value(u"qpdf"_s)
                                        .toArray()
                                        .at(1)
                                        .toObject();
        auto value = [&](const QJsonValue &reference) {
            return reference.isString() ? objects.value(u"obj:"_s + reference.toString()).toObject().value(u"value"_s)
                                        : reference;
        };
        const QJsonArray pageList = QJsonDocument::fromJson(run(u"qpdf"_s, {u"--json"_s, u"--json-key=pages"_s, path}))
                                        .object()
                                        .value(u"pages"_s)
                                        .toArray();
        QCOMPARE(pageList.size(), 3 * once.size());
        QSet<QString> seen;
        qsizetype total = 0;
        QList<qsizetype> perPage;
        for (const QJsonValue &page : pageList) {
            const QString pageRef = page.toObject().value(u"object"_s).toString();
            const QJsonArray annots = value(value(pageRef).toObject().value(u"/Annots"_s)).toArray();
            perPage.append(annots.size());
            for (const QJsonValue &annot : annots) {
                // An annotation written inside its page's dictionary is that page's alone anyway.
                if (annot.isString()) {
                    QVERIFY2(!seen.contains(annot.toString()), qPrintable(annot.toString() + u" on two pages"_s));
                    seen.insert(annot.toString());
                }
                const QJsonValue owner = value(annot).toObject().value(u"/P"_s);
                if (!owner.isUndefined())
                    QCOMPARE(owner.toString(), pageRef);
            }
            total += annots.size();
        }
        QVERIFY(total > 0);
        for (qsizetype page = 0; page < once.size(); ++page) {
            QCOMPARE(perPage[page + once.size()], perPage[page]);
            QCOMPARE(perPage[page + 2 * once.size()], perPage[page]);
        }
        // Form fields: three times those of the source, each copy's widgets its own (seen above).
        auto fieldCount = [](const QString &file) {
            return run(u"qpdf"_s, {u"--json"_s, u"--json-key=acroform"_s, file}).count("\"fullname\"");
        };
        QCOMPARE(fieldCount(path), 3 * fieldCount(source));
    }

    void compressOfCompactFileMayGrow()
    {
        Home home;
        const QString source = testdata(u"pdf/valid/pypdf-024-annotated_pdf.pdf"_s);
        const auto result = runTask(PdfTools::compress(source));
        QVERIFY(result.after > 0);
        QVERIFY(QFileInfo::exists(result.path));
        QVERIFY(QFileInfo(result.path).fileName().startsWith(u"VelmorinPDF_comprimido_"_s));
    }

    void zeroPagesFail_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("extractRange") << 0;
        QTest::newRow("placeImage") << 1;
        QTest::newRow("annotateFirstPage") << 2;
    }

    void zeroPagesFail()
    {
        QFETCH(int, operation);
        Home home;
        QCOMPARE(runTask(PdfTools::pageCount(m_zero)), qint64(0));
        QImage stamp(4, 4, QImage::Format_ARGB32);
        stamp.fill(Qt::blue);
        try {
            if (operation == 0)
                runTask(PdfTools::extractRange(m_zero, 1, 1));
            else if (operation == 1)
                runTask(PdfTools::placeImage(m_zero, 0, pngOf(stamp), 0, 0, 0.5));
            else
                runTask(PdfTools::annotateFirstPage(m_zero, {}, {TextRecord {0, 0, u"x"_s}}));
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QVERIFY(!error.message().isEmpty());
        }
        QCOMPARE(home.files(), QStringList());
    }

    void imagesThatAreNeitherPngNorJpegFail_data()
    {
        QTest::addColumn<QString>("image");
        QTest::newRow("webp") << testdata(u"images/libwebp-test.webp"_s);
        QTest::newRow("gif") << testdata(u"images/pillow-hopper.gif"_s);
        QTest::newRow("tiff") << testdata(u"images/pillow-hopper.tif"_s);
        QTest::newRow("text") << testdata(u"ocr/phototest.txt"_s);
    }

    void imagesThatAreNeitherPngNorJpegFail()
    {
        QFETCH(QString, image);
        Home home;
        const QByteArray bytes = readAll(image);
        const QString source = testdata(u"pdf/valid/qpdf-boxes.pdf"_s);
        auto expectFailure = [&](auto task) {
            try {
                runTask(std::move(task));
                QFAIL("no failure");
            } catch (const PdfError &error) {
                QCOMPARE(error.message(), u"Invalid/Unsupported image stream"_s);
            }
        };
        expectFailure(PdfTools::placeImage(source, 0, bytes, 0.5, 0.5, 0.2));
        QImage good(4, 4, QImage::Format_RGB32);
        good.fill(Qt::green);
        expectFailure(PdfTools::annotateFirstPage(
            source, {ImageRecord {pngOf(good), 0, 0, 0.1}, ImageRecord {bytes, 0.2, 0.2, 0.1}}, {}));
        QCOMPARE(home.files(), QStringList());
    }

    void missingAndUnreadableSources()
    {
        Home home;
        try {
            runTask(PdfTools::merge({testdata(u"pdf/valid/qpdf-boxes.pdf"_s), u"/nonexistent/file.pdf"_s}));
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QVERIFY(error.message().contains(u"/nonexistent/file.pdf"_s));
        }
        try {
            runTask(PdfTools::pageCount(testdata(u"pdf/valid"_s)));
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QVERIFY(!error.message().isEmpty());
        }
        QCOMPARE(home.files(), QStringList());
    }

    void outputPathNamesTheResult()
    {
        Home home;
        QVERIFY(!QFileInfo::exists(home.documents()));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QString path = runTask(PdfTools::outputPath(u"unido"_s));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        static const QRegularExpression name(u"^(.*)/VelmorinPDF_unido_(\\d+)\\.pdf$"_s);
        const auto match = name.match(path);
        QVERIFY2(match.hasMatch(), qPrintable(path));
        QCOMPARE(match.captured(1), home.documents());
        const qint64 ms = match.captured(2).toLongLong();
        QVERIFY(ms >= before && ms <= after);
        // The missing documents directory is created; the file is not.
        QVERIFY(QFileInfo(home.documents()).isDir());
        QVERIFY(!QFileInfo::exists(path));
    }

    void noDocumentsDirectory()
    {
        Home home;
        // A documents directory that cannot be created: its parent is a file.
        QFile blocker(home.documents());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        try {
            runTask(PdfTools::merge({testdata(u"pdf/valid/qpdf-boxes.pdf"_s)}));
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QCOMPARE(error.message(), u"Unable to get application documents directory"_s);
        }
    }

    void takenNameGetsTheNextMillisecond()
    {
        Home home;
        QDir().mkpath(home.documents());
        const QString taken = home.documents() + u"/VelmorinPDF_unido_1000.pdf"_s;
        const QString alsoTaken = home.documents() + u"/VelmorinPDF_unido_1001.pdf"_s;
        for (const QString &path : {taken, alsoTaken}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("existing");
        }
        const QString written = velmorin::app::writeResultFile(taken, "new");
        QCOMPARE(written, home.documents() + u"/VelmorinPDF_unido_1002.pdf"_s);
        QCOMPARE(readAll(taken), QByteArray("existing"));
        QCOMPARE(readAll(alsoTaken), QByteArray("existing"));
        QCOMPARE(readAll(written), QByteArray("new"));
        QCOMPARE(home.files().size(), 3); // no temporary file stays
    }

    void failedWriteLeavesNoFile()
    {
        Home home;
        try {
            velmorin::app::writeResultFile(home.documents() + u"/missing-folder/x_1.pdf"_s, "data");
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QVERIFY(!error.message().isEmpty());
        }
        QVERIFY(!QFileInfo::exists(home.documents() + u"/missing-folder"_s));
    }

    void concurrentOperationsGetDistinctFiles()
    {
        Home home;
        const QString source = testdata(u"pdf/valid/pypdf-024-annotated_pdf.pdf"_s);
        std::vector<QCoro::Task<QString>> tasks;
        for (int i = 0; i < 6; ++i)
            tasks.push_back(PdfTools::merge({source}));
        QSet<QString> paths;
        for (auto &task : tasks)
            paths.insert(runTask(std::move(task)));
        QCOMPARE(paths.size(), 6);
        QCOMPARE(home.files().size(), 6);
    }
};

QTEST_GUILESS_MAIN(TestPdfTools)
#include "tst_pdf_tools.moc"
