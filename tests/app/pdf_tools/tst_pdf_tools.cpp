// The document operations on real files: page counts, sizes and rotations of every result, the
// clamping edge cases, result names and the atomic result write.

#include "app/pdf_tools.h"
#include "platform/pdf/image_pdf_writer.h"
#include "platform/pdf/pdf_error.h"

#include "tests/support/pdf_test_support.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <limits>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace testsupport;
using velmorin::app::ImageRecord;
using velmorin::app::PdfTools;
using velmorin::app::TextRecord;
using velmorin::pdf::PdfError;

namespace {

// Three pages; the first has one line of text under each kind of link, three to page 3 and three
// to page 2: explicit destinations, named destinations and GoTo actions with either. The names are
// names of the catalog's /Dests dictionary, or with `strings` strings of its /Names /Dests tree.
QByteArray linkKindsPdf(bool strings)
{
    // Every page carries this resource dictionary inline. Helvetica is one of the standard Type1
    // fonts, so no font program has to be embedded for the text to show.
    const QByteArray font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    // With strings the destination names are PDF string literals, which is the form the /Names
    // /Dests tree uses. Without strings they are PDF names, which is the form the catalog's /Dests
    // dictionary uses.
    const QByteArray second = strings ? "(second)" : "/second";
    const QByteArray third = strings ? "(third)" : "/third";
    QByteArray text = "BT /F1 12 Tf";
    QByteArray annots;
    // The six links, in order, lead to pages 3, 3, 3, 2, 2 and 2, because 5 0 R is the third kid
    // and 4 0 R the second. So the first page's link targets read {3, 3, 3, 2, 2, 2}.
    const QList<QByteArray> links {"/Dest [5 0 R /Fit]", "/Dest " + third, "/A << /S /GoTo /D " + third + " >>",
                                   "/Dest " + second, "/A << /S /GoTo /D [4 0 R /XYZ 0 792 0] >>",
                                   "/A << /S /GoTo /D " + second + " >>"};
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QByteArray y = QByteArray::number(700 - 40 * i);
        text += " 1 0 0 1 72 " + y + " Tm (Link number " + QByteArray::number(i + 1) + ") Tj";
        // The clickable rectangle runs from 4 points under the baseline to 14 above it, and from x
        // 70 to 200. For i = 1 that gives [70 656 200 674]. /Border [0 0 0] draws no frame.
        annots += "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [70 " + QByteArray::number(700 - 40 * i - 4)
                  + " 200 " + QByteArray::number(700 - 40 * i + 14) + "] " + links[i] + " >> ";
    }
    // Closes the text object opened with BT, so the content stream stays balanced.
    text += " ET";
    // Builds a letter-size page (612 by 792 points) under the page tree 2 0 R. The extra argument
    // carries the /Annots array for the first page and is empty for the others.
    auto page = [&](const QByteArray &content, const QByteArray &extra) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + font + " /Contents " + content + " " + extra
               + " >>";
    };
    // /Length has to equal the byte count of the data exactly; the newline before endstream is not
    // counted in it.
    auto stream = [](const QByteArray &data) {
        return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    // The string variant puts its keys in a /Names tree in sorted order. In both variants,
    // "second" maps to a bare destination array and "third" to a dictionary holding it under /D,
    // so both value forms are read.
    const QByteArray names = strings ? "/Names << /Dests << /Names [(second) [4 0 R /Fit] (third) << /D [5 0 R /Fit] >>] >> >>"
                                     : "/Dests << /second [4 0 R /Fit] /third << /D [5 0 R /Fit] >> >>";
    // The references count list positions from 1: catalog 1, page tree 2, pages 3 to 5, and their
    // contents 6 to 8.
    return pdfOf({"<< /Type /Catalog /Pages 2 0 R " + names + " >>",
                  "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                  page("6 0 R", "/Annots [" + annots + "]"), page("7 0 R", ""), page("8 0 R", ""), stream(text),
                  stream("BT /F1 24 Tf 72 700 Td (Page two) Tj ET"),
                  stream("BT /F1 24 Tf 72 700 Td (Page three) Tj ET")});
}

} // namespace

// Each test that writes results creates a Home and then checks home.files() to see that exactly
// the expected result files, and no leftovers, were written.
class TestPdfTools : public QObject
{
    Q_OBJECT

private:
    // Holds the files generated in initTestCase and by single tests; QTemporaryDir removes it with
    // the test object.
    QTemporaryDir m_fixtures;
    QString m_five;      // five pages of different sizes
    QString m_fivePlain; // five pages without images
    // A file with no pages, used to check what each operation does on empty input.
    QString m_zero = testdata(u"pdf/valid/qpdf-empty-zero-pages.pdf"_s);
    // The size and rotation of each of m_five's pages in order, filled once in initTestCase;
    // sourcePagesOf matches result pages against it.
    QList<PageInfo> m_fivePages;

    // The source page numbers (1-based) of a result's pages, told apart by their sizes.
    QList<int> sourcePagesOf(const QString &result)
    {
        // Works only because the five source pages differ from one another. A page with no match
        // gets indexOf -1 plus 1, that is 0. For example, a result holding the third and fourth
        // source pages yields {3, 4}.
        QList<int> numbers;
        for (const PageInfo &page : pages(result))
            numbers.append(int(m_fivePages.indexOf(page)) + 1);
        return numbers;
    }

private slots:
    // Runs once before every other test and builds the two five-page fixtures both tests and
    // helpers depend on.
    void initTestCase()
    {
        m_five = m_fixtures.filePath(u"five.pdf"_s);
        m_fivePlain = m_fixtures.filePath(u"five-plain.pdf"_s);
        int code = -1;
        // qpdf --empty --pages SOURCE 1-5 -- OUT writes a new file holding pages 1 to 5 of SOURCE.
        // An exit code other than 0 stops the test case here.
        run(u"qpdf"_s, {u"--empty"_s, u"--pages"_s, testdata(u"pdf/valid/qpdf-fax-decode-parms.pdf"_s), u"1-5"_s,
                        u"--"_s, m_five},
            &code);
        QCOMPARE(code, 0);
        run(u"qpdf"_s, {u"--empty"_s, u"--pages"_s, testdata(u"pdf/valid/qpdf-hybrid-xref.pdf"_s), u"1-5"_s,
                        u"--"_s, m_fivePlain},
            &code);
        QCOMPARE(code, 0);
        // Later checks index into this list by page number, so it must hold exactly five entries.
        m_fivePages = pages(m_five);
        QCOMPARE(m_fivePages.size(), 5);
    }

    // Both bounds are clamped into 1..5, and a last page below the first is raised to the first.
    // The name word names the clamped range, not the requested one.
    void extractRange_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QList<int>>("expected");
        // 0 clamps up to 1, so the result holds pages 1 to 2.
        QTest::newRow("0 to 2") << qint64(0) << qint64(2) << u"paginas_1_a_2"_s << QList<int> {1, 2};
        // The last page lies below the first, so only the first page, 4, is taken.
        QTest::newRow("4 to 2") << qint64(4) << qint64(2) << u"paginas_4_a_4"_s << QList<int> {4};
        QTest::newRow("7 to 9") << qint64(7) << qint64(9) << u"paginas_5_a_5"_s << QList<int> {5};
        QTest::newRow("-3 to 100") << qint64(-3) << qint64(100) << u"paginas_1_a_5"_s << QList<int> {1, 2, 3, 4, 5};
        QTest::newRow("2 to 3") << qint64(2) << qint64(3) << u"paginas_2_a_3"_s << QList<int> {2, 3};
        // The extremes show the clamping does not overflow: min clamps to 1 and max clamps to 5.
        QTest::newRow("64-bit extremes") << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::max()
                                         << u"paginas_1_a_5"_s << QList<int> {1, 2, 3, 4, 5};
        // max clamps to 5 and min to 1, which is then raised to 5, giving page 5 alone.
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
        // runTask gives back the task's result or throws the error it failed with; the failure
        // tests below rely on the latter.
        const QString path = runTask(PdfTools::extractRange(m_five, from, to));
        // The name is the prefix, the clamped word, an underscore and then a number, the number
        // being the milliseconds checked in outputPathNamesTheResult.
        QVERIFY2(QFileInfo(path).fileName().startsWith(u"VelmorinPDF_"_s + word + u'_'), qPrintable(path));
        QCOMPARE(sourcePagesOf(path), expected);
        QVERIFY(passesCheck(path));
        // Exactly one file in the documents directory means no temporary file from the atomic
        // write stayed behind.
        QCOMPARE(home.files(), QStringList {QFileInfo(path).fileName()});
    }

    // The step is clamped to at least 1, and a step of 5 or more gives one chunk. For example,
    // step 2 over five pages gives {1, 2}, {3, 4}, {5}, and step 4 gives {1, 2, 3, 4}, {5}.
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
        // The returned paths must come in chunk order, because each one is compared with the chunk
        // at the same index.
        const QStringList paths = runTask(PdfTools::splitEvery(m_five, step));
        QCOMPARE(paths.size(), chunks.size());
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QList<int> expected = chunks[i];
            QCOMPARE(sourcePagesOf(paths[i]), expected);
            // For the chunk {3, 4} this builds "paginas_3_a_4_".
            const QString word = u"paginas_%1_a_%2_"_s.arg(expected.first()).arg(expected.last());
            QVERIFY2(QFileInfo(paths[i]).fileName().startsWith(u"VelmorinPDF_"_s + word), qPrintable(paths[i]));
            QVERIFY(passesCheck(paths[i]));
        }
        // One file per chunk and nothing more, so no temporary file is left.
        QCOMPARE(home.files().size(), chunks.size());
    }

    // Splitting a file without pages returns an empty list rather than failing, and writes no
    // file.
    void splitOfZeroPagesWritesNothing()
    {
        Home home;
        QCOMPARE(runTask(PdfTools::splitEvery(m_zero, 2)), QStringList());
        QCOMPARE(home.files(), QStringList());
    }

    // The index is 0-based and clamped into 0..4, while stamped is the 1-based page that should
    // get the image. Negative indexes and the smallest 64-bit value land on page 1; anything past
    // the end lands on page 5.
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
        // A small opaque image, PNG-encoded by pngOf before it is placed.
        QImage stamp(8, 4, QImage::Format_RGB32);
        stamp.fill(Qt::red);
        const QString path = runTask(PdfTools::placeImage(m_fivePlain, index, pngOf(stamp), 0.1, 0.1, 0.3));
        QVERIFY(QFileInfo(path).fileName().startsWith(u"VelmorinPDF_assinado_"_s));
        QVERIFY(passesCheck(path));
        // Placing an image must leave every page's size and rotation as it was.
        QCOMPARE(pages(path), pages(m_fivePlain));
        // pdfimages lists the page of every image; only the stamped page has one.
        const QString list = QString::fromUtf8(run(u"pdfimages"_s, {u"-list"_s, path}));
        // Skips the two header lines of the pdfimages listing, so one row remains per image.
        const QStringList rows = list.split(u'\n', Qt::SkipEmptyParts).mid(2);
        QCOMPARE(rows.size(), 1);
        // The first column of a pdfimages row is the page number the image sits on.
        QCOMPARE(rows[0].simplified().section(u' ', 0, 0).toInt(), stamped);
    }

    // The rows cover a single source, a file joined with itself, files without pages mixed in, and
    // pages of mixed sizes and rotations.
    void merge_data()
    {
        QTest::addColumn<QStringList>("sources");
        const QString boxes = testdata(u"pdf/valid/qpdf-boxes.pdf"_s);
        const QString landscape = testdata(u"pdf/valid/qpdf-annotations-rotated-90.pdf"_s);
        QTest::newRow("one file") << QStringList {boxes};
        QTest::newRow("same file twice") << QStringList {boxes, boxes};
        // Zero-page sources add nothing, so the result matches boxes alone.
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
        // The expected result is each source's pages concatenated in argument order.
        QList<PageInfo> expected;
        for (const QString &source : sources)
            expected += pages(source);
        QCOMPARE(pages(path), expected);
        QVERIFY(passesCheck(path));
    }

    // Joining an empty list still writes a valid file, holding one blank page.
    void mergeOfNothingIsOneBlankPage()
    {
        Home home;
        const QString path = runTask(PdfTools::merge({}));
        QCOMPARE(qpdfPageCount(path), 1);
        // 595 by 842 points is the A4 size, and the page has rotation 0.
        QCOMPARE(pages(path), (QList<PageInfo> {{QSizeF(595, 842), 0}}));
        QVERIFY(passesCheck(path));
    }

    void mergeKeepsLinksAndFormFields()
    {
        Home home;
        const QString forms = testdata(u"pdf/valid/qpdf-sample-form.pdf"_s);
        const QString links = testdata(u"pdf/valid/pypdf-016-libre-office-link.pdf"_s);
        const QString path = runTask(PdfTools::merge({forms, links}));
        // qpdf's acroform JSON names each field with a "fullname" key, so counting that key counts
        // the fields. Both fixtures together must give 17.
        const QByteArray json = run(u"qpdf"_s, {u"--json"_s, u"--json-key=acroform"_s, path});
        QVERIFY2(json.count("\"fullname\"") == 17, json.left(400).constData());
        QVERIFY(passesCheck(path));
        const QByteArray bytes = readAll(path);
        // A crude byte check that some link annotation survived the join.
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

    // The page count, the annotation count of each copy, /P back-references and the field count
    // are all checked across three copies of one file.
    void mergeOfOneFileThriceGivesEachCopyItsOwnAnnotations()
    {
        QFETCH(QString, source);
        Home home;
        const QString path = runTask(PdfTools::merge({source, source, source}));
        QVERIFY(passesCheck(path));
        const QList<PageInfo> once = pages(source);
        QCOMPARE(pages(path), once + once + once);

        // In qpdf's JSON, element 1 of the "qpdf" array maps "obj:" plus a reference such as "5 0
        // R" to an object whose "value" is that object's content.
        const QJsonObject objects = QJsonDocument::fromJson(run(u"qpdf"_s, {u"--json"_s, u"--json-key=qpdf"_s, path}))
                                        .object()
                                        .value(u"qpdf"_s)
                                        .toArray()
                                        .at(1)
                                        .toObject();
        // Resolves one level of indirection: a JSON string is taken as an indirect reference and
        // looked up, and any other value is already a direct object and comes back unchanged.
        auto value = [&](const QJsonValue &reference) {
            return reference.isString() ? objects.value(u"obj:"_s + reference.toString()).toObject().value(u"value"_s)
                                        : reference;
        };
        // Lists the pages in document order; each entry's "object" is the page's reference.
        const QJsonArray pageList = QJsonDocument::fromJson(run(u"qpdf"_s, {u"--json"_s, u"--json-key=pages"_s, path}))
                                        .object()
                                        .value(u"pages"_s)
                                        .toArray();
        // The join must hold exactly three copies of every source page.
        QCOMPARE(pageList.size(), 3 * once.size());
        QSet<QString> seen;
        qsizetype total = 0;
        QList<qsizetype> perPage;
        for (const QJsonValue &page : pageList) {
            const QString pageRef = page.toObject().value(u"object"_s).toString();
            // Resolved twice because both the page and its /Annots array may be indirect objects.
            const QJsonArray annots = value(value(pageRef).toObject().value(u"/Annots"_s)).toArray();
            perPage.append(annots.size());
            for (const QJsonValue &annot : annots) {
                // An annotation written inside its page's dictionary is that page's alone anyway.
                if (annot.isString()) {
                    // An indirect annotation reached from two pages would mean the copies share
                    // it, which fails the test.
                    QVERIFY2(!seen.contains(annot.toString()), qPrintable(annot.toString() + u" on two pages"_s));
                    seen.insert(annot.toString());
                }
                // /P, when present, must point back at the page that lists the annotation and not
                // at a page of another copy.
                const QJsonValue owner = value(annot).toObject().value(u"/P"_s);
                if (!owner.isUndefined())
                    QCOMPARE(owner.toString(), pageRef);
            }
            total += annots.size();
        }
        // Guards against a vacuous pass: the fixture has to carry annotations at all.
        QVERIFY(total > 0);
        // Each copy must carry as many annotations per page as the first. With a 2-page source,
        // perPage[2] and perPage[4] are compared with perPage[0].
        for (qsizetype page = 0; page < once.size(); ++page) {
            QCOMPARE(perPage[page + once.size()], perPage[page]);
            QCOMPARE(perPage[page + 2 * once.size()], perPage[page]);
        }
        // Form fields: three times those of the source, each copy's widgets its own (seen above).
        auto fieldCount = [](const QString &file) {
            return run(u"qpdf"_s, {u"--json"_s, u"--json-key=acroform"_s, file}).count("\"fullname\"");
        };
        // Every copy of the form adds its own fields, so the result has three times as many as the
        // source.
        QCOMPARE(fieldCount(path), 3 * fieldCount(source));
    }

    // Compressing an already compact file only has to produce a non-empty result; it may come out
    // larger than the source.
    void compressOfCompactFileMayGrow()
    {
        Home home;
        const QString source = testdata(u"pdf/valid/pypdf-024-annotated_pdf.pdf"_s);
        const auto result = runTask(PdfTools::compress(source));
        QVERIFY(result.after > 0);
        QVERIFY(QFileInfo::exists(result.path));
        QVERIFY(QFileInfo(result.path).fileName().startsWith(u"VelmorinPDF_comprimido_"_s));
    }

    void compressThatGrowsReportsBothSizes()
    {
        Home home;
        // The zero-page source is tiny, so the rewritten result is larger. Both sizes must still
        // be reported from the files themselves.
        const auto result = runTask(PdfTools::compress(m_zero));
        QCOMPARE(result.before, QFileInfo(m_zero).size());
        QCOMPARE(result.after, QFileInfo(result.path).size());
        QVERIFY(result.after > result.before);
    }

    // An image that decodes but cannot be converted for lack of memory fails like any other
    // image that cannot be used; nothing is written.
    void stampTooLargeForMemoryFails()
    {
        // AddressSpaceLimit cannot be used in every build, and the test is skipped where it
        // cannot.
        if (!AddressSpaceLimit::available())
            QSKIP("no address-space limit under AddressSanitizer");
        Home home;
        // A 1-bit image of 16000 by 16000 encodes to a small PNG, but a 32-bit copy of it needs
        // 16000 × 16000 × 4 = 1,024,000,000 bytes.
        QImage bitmap(16000, 16000, QImage::Format_Mono);
        bitmap.fill(1);
        const QByteArray png = pngOf(bitmap);
        // Frees the bitmap before the limit is set, so that only the conversion under test needs
        // the memory.
        bitmap = QImage();
        const QString source = testdata(u"pdf/valid/qpdf-boxes.pdf"_s);
        AddressSpaceLimit limit(qint64(800) << 20); // less than the 1 GB of a 32-bit copy
        try {
            runTask(PdfTools::placeImage(source, 0, png, 0.1, 0.1, 0.3));
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QCOMPARE(error.message(), u"Invalid/Unsupported image stream"_s);
        }
        try {
            // The same failure is expected through annotateFirstPage's image records.
            runTask(PdfTools::annotateFirstPage(source, {ImageRecord {png, 0.1, 0.1, 0.3}}, {}));
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QCOMPARE(error.message(), u"Invalid/Unsupported image stream"_s);
        }
        // Neither failing call may leave a file behind.
        QCOMPARE(home.files(), QStringList());
    }

    void damagedJpegStampsFail_data()
    {
        QTest::addColumn<QString>("damage");
        for (const char *damage : {"cut 10", "cut 50", "cut 99", "zeroed scan", "scrambled scan", "huge header"})
            QTest::newRow(damage) << QString::fromLatin1(damage);
    }

    void damagedJpegStampsFail()
    {
        QFETCH(QString, damage);
        Home home;
        // damagedJpeg applies the named damage to a valid JPEG; every variant must be refused with
        // the same message.
        const QByteArray jpeg = damagedJpeg(readAll(testdata(u"images/exif-landscape-1.jpg"_s)), damage);
        const QString source = testdata(u"pdf/valid/qpdf-boxes.pdf"_s);
        try {
            runTask(PdfTools::placeImage(source, 0, jpeg, 0.1, 0.1, 0.3));
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QCOMPARE(error.message(), u"Invalid/Unsupported image stream"_s);
        }
        QCOMPARE(home.files(), QStringList());
    }

    // A file that needs a password fails with the password message whatever has become of its
    // encryption dictionary, rather than being read as ciphertext.
    void damagedEncryptionStillNeedsThePassword_data()
    {
        QTest::addColumn<QString>("damage");
        for (const char *damage : {"dangling reference", "unparsable dictionary", "renumbered dictionary",
                                   "unknown handler", "missing version"})
            QTest::newRow(damage) << QString::fromLatin1(damage);
    }

    void damagedEncryptionStillNeedsThePassword()
    {
        QFETCH(QString, damage);
        Home home;
        const QString encrypted = m_fixtures.filePath(u"encrypted.pdf"_s);
        int code = -1;
        // Encrypts with user password "user", owner password "owner" and 256-bit keys. Disabling
        // object streams keeps the trailer and the encryption dictionary as plain text for the
        // byte edits below.
        run(u"qpdf"_s, {u"--object-streams=disable"_s, u"--encrypt"_s, u"user"_s, u"owner"_s, u"256"_s, u"--"_s,
                        testdata(u"pdf/valid/qpdf-link-annots.pdf"_s), encrypted},
            &code);
        QCOMPARE(code, 0);
        QByteArray bytes = readAll(encrypted);
        // Finds the trailer's /Encrypt reference and captures the object number of the encryption
        // dictionary.
        static const QRegularExpression reference(u"/Encrypt (\\d+) 0 R"_s);
        const auto match = reference.match(QString::fromLatin1(bytes));
        QVERIFY(match.hasMatch());
        const QByteArray number = match.captured(1).toLatin1();
        // A replacement number made of as many 9s as the real one has digits, for example "99" for
        // 12, so byte offsets do not move.
        const QByteArray unused(number.size(), '9');
        // Finds the start of the dictionary's "N 0 obj" line; the +1 skips the newline. A miss
        // gives -1 + 1 = 0, which the next check catches.
        const qsizetype object = bytes.indexOf("\n" + number + " 0 obj") + 1;
        QVERIFY(object > 0);
        // Every damage keeps the length, so the cross-reference table still fits.
        if (damage == u"dangling reference")
            bytes.replace(match.capturedStart(1), number.size(), unused);
        else if (damage == u"unparsable dictionary")
            bytes.replace(bytes.indexOf("<<", object), 2, "((");
        else if (damage == u"renumbered dictionary")
            bytes.replace(object, number.size(), unused);
        else if (damage == u"unknown handler")
            bytes.replace(bytes.indexOf("/Filter /Standard", object), 17, "/Filter /Standarx");
        else
            bytes.replace(bytes.indexOf("/V 5", object), 4, "/X 5");
        // The damaged bytes go to a separate file, so that encrypted.pdf is simply rewritten by
        // the next row.
        const QString damaged = m_fixtures.filePath(u"damaged-encryption.pdf"_s);
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // The expected text is whatever PdfError::passwordProtected() carries, so this test does
        // not depend on its wording.
        const QString password = PdfError::passwordProtected().message();
        try {
            // Both reading for a count and a full split must fail on the password rather than
            // treating the file as unencrypted.
            runTask(PdfTools::pageCount(damaged));
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QCOMPARE(error.message(), password);
        }
        try {
            runTask(PdfTools::splitEvery(damaged, 1));
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QCOMPARE(error.message(), password);
        }
        // The failed split must not have written any result.
        QCOMPARE(home.files(), QStringList());
    }

    // Every link of a copied page leads to the copy of its target within the same copy of its
    // source; a link whose target was not copied leads nowhere.
    void linksLeadToTheCopies_data()
    {
        QTest::addColumn<QString>("source");
        // For from = 0 the test joins the source with itself and ignores to.
        QTest::addColumn<qint64>("from"); // 0: the source joined with itself
        QTest::addColumn<qint64>("to");
        const QString annots = testdata(u"pdf/valid/qpdf-link-annots.pdf"_s);
        const QString outline = testdata(u"pdf/valid/pypdf-006-pdflatex-outline.pdf"_s);
        QTest::newRow("explicit destinations, joined twice") << annots << qint64(0) << qint64(0);
        QTest::newRow("explicit destinations, pages 2 to 3") << annots << qint64(2) << qint64(3);
        QTest::newRow("named GoTo actions, joined twice") << outline << qint64(0) << qint64(0);
        QTest::newRow("named GoTo actions, pages 1 to 2") << outline << qint64(1) << qint64(2);
        // Each link-kinds variant is tested both joined with itself and with pages 1 to 2
        // extracted.
        for (const char *kind : {"names", "strings"}) {
            const QString fixture = u"link kinds with "_s + QLatin1StringView(kind);
            QTest::addRow("every kind with %s, joined twice", kind) << fixture << qint64(0) << qint64(0);
            QTest::addRow("every kind with %s, pages 1 to 2", kind) << fixture << qint64(1) << qint64(2);
        }
    }

    void linksLeadToTheCopies()
    {
        QFETCH(QString, source);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        Home home;
        // Rows naming a link-kinds fixture get it generated here. The QFile leaves scope at the
        // end of the block, which closes the file before linkTargets reads it.
        if (source.startsWith(u"link kinds"_s)) {
            const bool strings = source.endsWith(u"strings"_s);
            source = m_fixtures.filePath(strings ? u"link-kinds-strings.pdf"_s : u"link-kinds-names.pdf"_s);
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(linkKindsPdf(strings));
        }
        // One list per page, holding the target page of each link. The test needs page 1 to have
        // links and every one of them to reach a page, the 0 case being what the extraction rows
        // expect for dropped targets.
        const QList<QList<int>> links = linkTargets(source);
        QVERIFY(!links.isEmpty() && !links.first().isEmpty() && !links.first().contains(0));
        QList<QList<int>> expected;
        QString result;
        // In a join the second copy's targets shift by the source page count. For link kinds, page
        // 1 has targets {3, 3, 3, 2, 2, 2} and page 4 must have {6, 6, 6, 5, 5, 5}.
        if (from == 0) {
            result = runTask(PdfTools::merge({source, source}));
            for (const int copy : {0, 1}) {
                for (const QList<int> &page : links) {
                    QList<int> targets;
                    for (const int target : page)
                        targets.append(target + copy * int(links.size()));
                    expected.append(targets);
                }
            }
        } else {
            // Targets inside the range are renumbered as target - from + 1, and those outside
            // become 0. Link kinds' pages 1 to 2 give {0, 0, 0, 2, 2, 2} for page 1.
            result = runTask(PdfTools::extractRange(source, from, to));
            for (qint64 page = from; page <= to; ++page) {
                QList<int> targets;
                for (const int target : links[page - 1])
                    targets.append(target >= from && target <= to ? int(target - from + 1) : 0);
                expected.append(targets);
            }
        }
        QCOMPARE(linkTargets(result), expected);
        QVERIFY(passesCheck(result));
    }

    // The expected mode is 0666 with the mask's bits cleared: 022 gives 0644, 077 gives 0600 and
    // 002 gives 0664.
    void resultFilesFollowTheUmask_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        for (const char *operation : {"merge", "images"}) {
            QTest::addRow("%s, umask 022", operation) << QString::fromLatin1(operation) << 022 << 0644;
            QTest::addRow("%s, umask 077", operation) << QString::fromLatin1(operation) << 077 << 0600;
            QTest::addRow("%s, umask 002", operation) << QString::fromLatin1(operation) << 002 << 0664;
        }
    }

    void resultFilesFollowTheUmask()
    {
        QFETCH(QString, operation);
        QFETCH(int, mask);
        QFETCH(int, mode);
        Home home;
        // A one-page image PDF, so the image-saving path gets the same mode check as a merge.
        velmorin::pdf::ImagePdfWriter writer;
        writer.addImagePage(readAll(testdata(u"images/exif-landscape-1.jpg"_s)));
        // umask applies to the whole process, so the old mask is restored on both the success and
        // the failure path before any check runs.
        const mode_t old = ::umask(mode_t(mask));
        QString path;
        try {
            path = operation == u"merge" ? runTask(PdfTools::merge({testdata(u"pdf/valid/qpdf-boxes.pdf"_s)}))
                                         : runTask(velmorin::app::saveImagesPdf(writer));
        } catch (...) {
            ::umask(old);
            throw;
        }
        ::umask(old);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // Only the permission bits are compared; the file-type bits in st_mode are masked off.
        QCOMPARE(int(info.st_mode & 0777), mode);
    }

    // What a write cut short by a kill left behind goes once it is a day old; younger temporary
    // files (perhaps still being written) and other files stay.
    void staleTemporaryFilesAreRemoved()
    {
        Home home;
        QVERIFY(QDir().mkpath(home.documents()));
        // Two days is past the one-day age at which a leftover temporary file is taken as stale.
        const QDateTime twoDaysAgo = QDateTime::currentDateTime().addDays(-2);
        auto make = [&](const QString &name, const QDateTime &modified) {
            QFile file(home.documents() + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("partial");
            file.flush();
            // An invalid date keeps the modification time the write just set, so that file counts
            // as young.
            if (modified.isValid())
                QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        };
        // This one has the temporary prefix and is old, so it is the only file the cleanup may
        // remove.
        make(u".velmorinpdf-Ab12Cd.tmp"_s, twoDaysAgo);
        make(u".velmorinpdf-Xy34Zw.tmp"_s, QDateTime());
        make(u".other-Ab12Cd.tmp"_s, twoDaysAgo);
        make(u"VelmorinPDF_unido_1.pdf"_s, twoDaysAgo);
        // Running any operation that writes a result triggers the cleanup, and it adds its own
        // result file as well.
        const QString path = runTask(PdfTools::merge({testdata(u"pdf/valid/qpdf-boxes.pdf"_s)}));
        QStringList expected {u".other-Ab12Cd.tmp"_s, u".velmorinpdf-Xy34Zw.tmp"_s, u"VelmorinPDF_unido_1.pdf"_s,
                              QFileInfo(path).fileName()};
        // Sorted so the list compares by name order.
        expected.sort();
        QCOMPARE(home.files(), expected);
    }

    // Without HOME in the environment the documents directory is found from the account's home
    // in the password database, not at the root of the file system.
    void documentsWithoutHome()
    {
        Home home;
        QTemporaryDir config;
        // The folder name carries the process id, so concurrent runs do not share a directory.
        const QString folder = u".velmorin-test-documents-"_s + QString::number(QCoreApplication::applicationPid());
        QFile dirs(config.filePath(u"user-dirs.dirs"_s));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // XDG_DOCUMENTS_DIR is written relative to $HOME, so where it resolves depends on how the
        // home directory is found once HOME is unset.
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/" + folder.toUtf8() + "\"\n");
        dirs.close();
        // The home directory from the password database entry of the effective user id is what the
        // result must land under.
        const passwd *account = ::getpwuid(::geteuid());
        QVERIFY(account && account->pw_dir);
        const QString expected = QDir::cleanPath(QFile::decodeName(account->pw_dir) + u'/' + folder);
        qunsetenv("HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QString path;
        // The failure is caught so the environment and the created folders are cleaned up before
        // it is rethrown.
        std::exception_ptr failure;
        try {
            path = runTask(PdfTools::merge({testdata(u"pdf/valid/qpdf-boxes.pdf"_s)}));
        } catch (...) {
            failure = std::current_exception();
        }
        qunsetenv("XDG_CONFIG_HOME");
        const QString written = QFileInfo(path).absolutePath();
        // Removes the folder from the real home, and also from the file-system root in case $HOME
        // resolved to empty there.
        QDir(expected).removeRecursively();
        QDir(u"/"_s + folder).removeRecursively();
        if (failure)
            std::rethrow_exception(failure);
        QCOMPARE(written, expected);
    }

    // Running out of memory while a source is read shows the text of a document too large to load.
    void sourceTooLargeForMemory()
    {
        if (!AddressSpaceLimit::available())
            QSKIP("no address-space limit under AddressSanitizer");
        Home home;
        QTemporaryDir dir;
        // An 8 GiB file (8 << 30 = 8,589,934,592 bytes) that holds only a header, read under a 1
        // GiB address-space limit, so loading it has to run out of memory.
        const QString huge = dir.filePath(u"huge.pdf"_s);
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.7\n");
        QVERIFY(file.resize(qint64(8) << 30)); // sparse: no disk space is used
        file.close();
        AddressSpaceLimit limit(qint64(1) << 30);
        // Both a page count and a join must turn the allocation failure into the same message.
        for (int operation = 0; operation < 2; ++operation) {
            try {
                if (operation == 0)
                    runTask(PdfTools::pageCount(huge));
                else
                    runTask(PdfTools::merge({huge}));
                QFAIL("no failure");
            } catch (const PdfError &error) {
                QCOMPARE(error.message(), u"Não há memória suficiente para processar o PDF."_s);
            }
        }
        // The failed join must not have left a file.
        QCOMPARE(home.files(), QStringList());
    }

    void zeroPagesFail_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("extractRange") << 0;
        QTest::newRow("placeImage") << 1;
        QTest::newRow("annotateFirstPage") << 2;
    }

    // pageCount of the empty file is 0 and not an error, while each operation that needs a page
    // must fail with some message and write nothing.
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
        // The generic lambda takes each task by value and moves it into runTask, so one check
        // serves both operations.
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
        // The first image is valid PNG and the second is not; one bad image fails the whole call.
        expectFailure(PdfTools::annotateFirstPage(
            source, {ImageRecord {pngOf(good), 0, 0, 0.1}, ImageRecord {bytes, 0.2, 0.2, 0.1}}, {}));
        QCOMPARE(home.files(), QStringList());
    }

    void missingAndUnreadableSources()
    {
        Home home;
        try {
            // The failure message for a missing source must name that path.
            runTask(PdfTools::merge({testdata(u"pdf/valid/qpdf-boxes.pdf"_s), u"/nonexistent/file.pdf"_s}));
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QVERIFY(error.message().contains(u"/nonexistent/file.pdf"_s));
        }
        try {
            // A directory given as a source must fail with some message rather than count as a
            // document.
            runTask(PdfTools::pageCount(testdata(u"pdf/valid"_s)));
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QVERIFY(!error.message().isEmpty());
        }
        QCOMPARE(home.files(), QStringList());
    }

    // The path is documents/VelmorinPDF_unido_<milliseconds>.pdf, with the milliseconds between
    // the two clock readings taken around the call.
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
        // With the documents path occupied by a plain file, a merge must fail with this fixed
        // message before writing anything.
        try {
            runTask(PdfTools::merge({testdata(u"pdf/valid/qpdf-boxes.pdf"_s)}));
            QFAIL("no failure");
        } catch (const PdfError &error) {
            QCOMPARE(error.message(), u"Unable to get application documents directory"_s);
        }
    }

    // An existing name makes writeResultFile count the number up by one until it finds a free
    // name: 1000 and 1001 are taken, so 1002 is used. The taken files keep their contents.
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
        // Only the two existing files and the new one; the temporary file of the atomic write is
        // gone.
        QCOMPARE(home.files().size(), 3); // no temporary file stays
    }

    // writeResultFile does not create a missing parent folder; it fails, and nothing appears in
    // its place.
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

    // All six tasks exist before any is awaited, so their results may be named in the same
    // millisecond. Each must still get a distinct file.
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

// Creates a QCoreApplication rather than a GUI application; QImage works without one.
QTEST_GUILESS_MAIN(TestPdfTools)
#include "tst_pdf_tools.moc"
