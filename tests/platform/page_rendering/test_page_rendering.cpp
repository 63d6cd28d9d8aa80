/*
 * Tests PDF page rendering through PdfPageRenderer directly and through the PdfRenderer client,
 * which sends the same calls as messages over a RenderingChannel. Direct tests cover the rule for
 * turning point sizes into pixel sizes, the PNG's size, resolution and pixels, open failures and
 * checks on document and page handles. Channel tests show that results, error codes and call order
 * survive the message path. Fixture PDFs are generated by pdfWithPages into one temporary
 * directory for the whole test case; real files come from the testdata directory. Failures are
 * compared only by their PlatformError code.
 */
#include "platform/engine/run_to_end.h"
#include "platform/engine/messenger.h"
#include "platform/engine/platform_error.h"
#include "platform/packages/page_rendering/page_renderer.h"
#include "platform/plugins/page_rendering/pdf_page_renderer.h"
#include "tests/support/page_rendering_fixture.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <cmath>
#include <exception>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using velmorin::engine::PlatformError;
using velmorin::packages::PdfRenderer;
using velmorin::plugins::PdfPageRenderer;
using velmorin::test_support::RenderingChannel;

namespace {

// A PDF with one page per size, each with a black rectangle over its top-left quarter.
QByteArray pdfWithPages(const QList<QSizeF> &pages)
{
    // Objects are listed in number order: 1 is the catalog, 2 the page tree, and page i is 3 + 2i
    // with its content at 4 + 2i; the references assume pdfOfObjects numbers them from 1 in list
    // order.
    QList<QByteArray> objects;
    QByteArray kids;
    const int firstPage = 3;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(firstPage + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    for (int i = 0; i < pages.size(); ++i) {
        // Ten significant digits keep fractional sizes such as 595.28 intact.
        const QByteArray w = QByteArray::number(pages[i].width(), 'g', 10);
        const QByteArray h = QByteArray::number(pages[i].height(), 'g', 10);
        // PDF's origin is bottom-left, so the rectangle from (0, h/2) of size w/2 by h/2 is the
        // top-left quarter; for 595 x 842 this is "0 g 0 421 297.5 421 re f".
        const QByteArray content = "0 g 0 " + QByteArray::number(pages[i].height() / 2, 'g', 10) + " "
                                   + QByteArray::number(pages[i].width() / 2, 'g', 10) + " "
                                   + QByteArray::number(pages[i].height() / 2, 'g', 10) + " re f";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Contents "
                       + QByteArray::number(firstPage + 2 * i + 1) + " 0 R >>";
        // /Length is the content's byte count, taken before the stream keywords are added.
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    return velmorin::test_support::pdfOfObjects(objects);
}

// Runs a task to its end on a nested event loop; rethrows its failure.
template<typename T>
T run(QCoro::Task<T> task)
{
    return velmorin::engine::runToEnd(std::move(task));
}

QString testdata(const QString &relative)
{
    // VELMORIN_TESTDATA_DIR is a string literal joined to "/" at compile time.
    return QStringLiteral(VELMORIN_TESTDATA_DIR "/") + relative;
}

template<typename F>
QString errorCode(F &&call)
{
    // Returns the PlatformError code, or "(no error)" when the call returns normally; any other
    // exception propagates.
    try {
        call();
    } catch (const PlatformError &error) {
        return error.code();
    }
    return u"(no error)"_s;
}

} // namespace

class TestPageRendering : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void pixelSizeCutsTowardZero_data();
    void pixelSizeCutsTowardZero();
    void pixelSizeRejectsInvalid_data();
    void pixelSizeRejectsInvalid();

    void rendersAtTwiceThePointSize_data();
    void rendersAtTwiceThePointSize();
    void rendersRealDocuments_data();
    void rendersRealDocuments();
    void tooSmallYieldsNothing();
    void openFailures_data();
    void openFailures();
    void handlesAreChecked();

    void channelRoundTrip();
    void channelErrors();
    void channelCallsRunInOrder();

private:
    QString writeFixture(const QString &name, const QList<QSizeF> &pages);

    // Lives for the whole test case, so fixtures written by one test function are still there for
    // later ones.
    QTemporaryDir m_dir;
};

void TestPageRendering::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestPageRendering::writeFixture(const QString &name, const QList<QSizeF> &pages)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // An existing file with the same name is reused; channelRoundTrip reuses "595.28 x
    // 841.89.pdf", which rendersAtTwiceThePointSize wrote from its data tag.
    if (!file.exists()) {
        // QVERIFY returns from the enclosing function, which only compiles in a void function, so
        // it is wrapped in an immediately called void lambda.
        [&] {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pdfWithPages(pages));
        }();
    }
    return path;
}

void TestPageRendering::pixelSizeCutsTowardZero_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("whole") << 1190.0 << 1684.0 << QSize(1190, 1684);
    // 1190.56 x 1683.78 is cut to 1190 x 1683, not rounded to 1191 x 1684.
    QTest::newRow("a4 in points x2") << 595.28 * 2 << 841.89 * 2 << QSize(1190, 1683);
    // 0.999 becomes 0, so a valid size may have a zero side.
    QTest::newRow("just below a pixel") << 1189.999 << 0.999 << QSize(1189, 0);
    QTest::newRow("zero") << 0.0 << 0.0 << QSize(0, 0);
}

void TestPageRendering::pixelSizeCutsTowardZero()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(QSize, expected);
    QCOMPARE(PdfPageRenderer::pixelSize(width, height), expected);
}

void TestPageRendering::pixelSizeRejectsInvalid_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::newRow("negative") << -1.0 << 10.0;
    QTest::newRow("nan") << 10.0 << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 10.0;
}

void TestPageRendering::pixelSizeRejectsInvalid()
{
    QFETCH(double, width);
    QFETCH(double, height);
    // Negative, NaN and infinite sizes raise bad-arguments instead of returning a size.
    QCOMPARE(errorCode([&] { PdfPageRenderer::pixelSize(width, height); }), u"bad-arguments"_s);
}

void TestPageRendering::rendersAtTwiceThePointSize_data()
{
    QTest::addColumn<QSizeF>("points");
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("595 x 842") << QSizeF(595, 842) << QSize(1190, 1684);
    QTest::newRow("595.28 x 841.89") << QSizeF(595.28, 841.89) << QSize(1190, 1683);
}

void TestPageRendering::rendersAtTwiceThePointSize()
{
    QFETCH(QSizeF, points);
    QFETCH(QSize, pixels);
    // The data tag names the file, so each row gets its own fixture.
    const QString path = writeFixture(QString::fromLatin1(QTest::currentDataTag()) + u".pdf"_s, {points});

    PdfPageRenderer renderer;
    const auto document = renderer.open(path);
    QCOMPARE(document.pageCount, 1);
    const QSizeF size = renderer.pageSize(document.id, 0);
    // The page size in points comes back within 0.01 of the size written.
    QVERIFY(std::abs(size.width() - points.width()) < 0.01);
    QVERIFY(std::abs(size.height() - points.height()) < 0.01);

    // Twice the point size, so the expected pixels follow pixelSizeCutsTowardZero: 595.28 x 841.89
    // gives 1190 x 1683.
    const auto png = renderer.render(document.id, 0, size.width() * 2, size.height() * 2);
    QVERIFY(png);
    QVERIFY(png->startsWith("\x89PNG"));
    const QImage image = QImage::fromData(*png, "PNG");
    QCOMPARE(image.size(), pixels);
    // Twice the size in points is 144 pixels per inch, and the PNG says so.
    QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), 144);
    QCOMPARE(qRound(image.dotsPerMeterY() * 0.0254), 144);
    // White where the page is blank (PDFium leaves it transparent), black in the top-left quarter.
    QCOMPARE(image.pixelColor(pixels.width() - 2, pixels.height() - 2), QColor(Qt::white));
    QCOMPARE(image.pixelColor(pixels.width() * 3 / 4, pixels.height() / 4), QColor(Qt::white));
    QCOMPARE(image.pixelColor(pixels.width() / 4, pixels.height() / 4), QColor(Qt::black));
    QCOMPARE(image.pixelColor(pixels.width() / 4, pixels.height() * 3 / 4), QColor(Qt::white));
    renderer.closePage(document.id, 0);
    renderer.close(document.id);
    // Closing the only document leaves none open.
    QCOMPARE(renderer.openDocumentCount(), 0);
}

void TestPageRendering::rendersRealDocuments_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QSize>>("pixels");
    // Each expected size is twice the page's point size, for example 612 x 792 points giving 1224
    // x 1584.
    QTest::newRow("mixed sizes") << u"pdf/valid/pdfjs-sizes.pdf"_s
                                 << QList<QSize>{{1224, 1584}, {1298, 646}, {1584, 1224}};
    // The page is shown turned by its inherited /Rotate 90.
    QTest::newRow("inherited rotation") << u"pdf/valid/qpdf-inherited-rotate.pdf"_s << QList<QSize>{{1584, 1224}};
}

void TestPageRendering::rendersRealDocuments()
{
    QFETCH(QString, file);
    QFETCH(QList<QSize>, pixels);
    PdfPageRenderer renderer;
    const auto document = renderer.open(testdata(file));
    QCOMPARE(document.pageCount, pixels.size());
    for (int page = 0; page < document.pageCount; ++page) {
        const QSizeF size = renderer.pageSize(document.id, page);
        const auto png = renderer.render(document.id, page, size.width() * 2, size.height() * 2);
        QVERIFY(png);
        const QImage image = QImage::fromData(*png, "PNG");
        QCOMPARE(image.size(), pixels.at(page));
        // Pages are rendered without an alpha channel.
        QVERIFY(!image.hasAlphaChannel());
        renderer.closePage(document.id, page);
    }
    renderer.close(document.id);
}

void TestPageRendering::tooSmallYieldsNothing()
{
    PdfPageRenderer renderer;
    const auto document = renderer.open(writeFixture(u"small.pdf"_s, {QSizeF(595, 842)}));
    // A width of 0.5 becomes 0 pixels, so nothing is rendered.
    QVERIFY(!renderer.render(document.id, 0, 0.5, 100));
    // A million by a million also gives no image.
    QVERIFY(!renderer.render(document.id, 0, 1e6, 1e6));
    // 1.5 x 1.5 becomes 1 x 1, which is still rendered.
    QVERIFY(renderer.render(document.id, 0, 1.5, 1.5));
}

void TestPageRendering::openFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("code");
    QTest::newRow("missing") << testdata(u"pdf/valid/no-such-file.pdf"_s) << u"file-not-found"_s;
    // A directory is reported as file-not-found, the same as a missing path.
    QTest::newRow("directory") << testdata(u"pdf/valid"_s) << u"file-not-found"_s;
    QTest::newRow("text file") << testdata(u"pdf/damaged/qpdf-bad1-not-pdf-text.pdf"_s) << u"invalid-document"_s;
    QTest::newRow("png named pdf") << testdata(u"pdf/damaged/not-a-pdf-png-renamed.pdf"_s) << u"invalid-document"_s;
    QTest::newRow("user password") << testdata(u"pdf/encrypted/qpdf-20-pages-user-pw.pdf"_s) << u"password-required"_s;
}

void TestPageRendering::openFailures()
{
    QFETCH(QString, path);
    QFETCH(QString, code);
    PdfPageRenderer renderer;
    QCOMPARE(errorCode([&] { renderer.open(path); }), code);
    // A failed open leaves no document open.
    QCOMPARE(renderer.openDocumentCount(), 0);
}

void TestPageRendering::handlesAreChecked()
{
    PdfPageRenderer renderer;
    const auto document = renderer.open(writeFixture(u"three.pdf"_s, {QSizeF(100, 100), QSizeF(200, 100), QSizeF(300, 100)}));
    QCOMPARE(document.pageCount, 3);
    // Pages are 0-based, so page 3 of a three-page document is out of range, and so is -1.
    QCOMPARE(errorCode([&] { renderer.pageSize(document.id, 3); }), u"page-out-of-range"_s);
    QCOMPARE(errorCode([&] { renderer.pageSize(document.id, -1); }), u"page-out-of-range"_s);
    QCOMPARE(errorCode([&] { renderer.render(document.id, 3, 10, 10); }), u"page-out-of-range"_s);
    // An id that was never issued is unknown-document.
    QCOMPARE(errorCode([&] { renderer.pageSize(document.id + 1, 0); }), u"unknown-document"_s);
    renderer.close(document.id);
    // After close the id is unknown, and a second close fails as well.
    QCOMPARE(errorCode([&] { renderer.render(document.id, 0, 10, 10); }), u"unknown-document"_s);
    QCOMPARE(errorCode([&] { renderer.close(document.id); }), u"unknown-document"_s);
}

void TestPageRendering::channelRoundTrip()
{
    RenderingChannel channel;
    // Every call below goes through the channel's messenger, not straight to a renderer.
    const PdfRenderer client(channel.messenger());

    const auto document = run(client.open(writeFixture(u"595.28 x 841.89.pdf"_s, {QSizeF(595.28, 841.89)})));
    QCOMPARE(document.pageCount, 1);
    QCOMPARE(run(client.pageCount(document.id)), 1);
    const QSizeF size = run(client.pageSize(document.id, 0));
    QVERIFY(std::abs(size.width() - 595.28) < 0.01);
    const auto png = run(client.render(document.id, 0, size.width() * 2, size.height() * 2));
    QVERIFY(png);
    // The same pixel size as the direct render: 1190.56 x 1683.78 cut to 1190 x 1683.
    QCOMPARE(QImage::fromData(*png, "PNG").size(), QSize(1190, 1683));
    // 0.9 becomes 0 pixels, so the empty result also crosses the channel.
    QVERIFY(!run(client.render(document.id, 0, 0.9, 0.9)));
    run(client.closePage(document.id, 0));
    run(client.close(document.id));
}

void TestPageRendering::channelErrors()
{
    RenderingChannel channel;
    const PdfRenderer client(channel.messenger());
    // Like errorCode, but for tasks, run on a nested event loop.
    const auto codeOf = [](auto task) {
        try {
            run(std::move(task));
        } catch (const PlatformError &error) {
            return error.code();
        }
        return u"(no error)"_s;
    };
    QCOMPARE(codeOf(client.open(testdata(u"pdf/damaged/qpdf-bad1-not-pdf-text.pdf"_s))), u"invalid-document"_s);
    QCOMPARE(codeOf(client.render(42, 0, 10, 10)), u"unknown-document"_s);
    QCOMPARE(codeOf(client.close(42)), u"unknown-document"_s);

    // Raw calls on the page_rendering channel, bypassing the client's typed arguments so that
    // malformed calls reach the handler.
    const velmorin::engine::CallChannel calls(channel.messenger(), u"velmorin/page_rendering"_s);
    const auto rawCode = [&](const QString &method, const QVariant &arguments) {
        auto future = calls.invoke(method, arguments);
        // The coroutine lambda captures nothing and takes the future as a parameter, which is
        // stored in the coroutine frame; a capture would belong to the temporary lambda object,
        // which is gone before the task runs.
        return codeOf([](QFuture<QVariant> f) -> QCoro::Task<> { co_await f; }(future));
    };
    // An unknown method name gives unimplemented.
    QCOMPARE(rawCode(u"rotate"_s, QVariantMap()), u"unimplemented"_s);
    QCOMPARE(rawCode(u"open"_s, QVariantMap()), u"bad-arguments"_s);
    QCOMPARE(rawCode(u"open"_s, u"not a map"_s), u"bad-arguments"_s);
    // A string id, with a valid page, gives bad-arguments.
    QCOMPARE(rawCode(u"render"_s, QVariantMap{{u"id"_s, u"x"_s}, {u"page"_s, 0}}), u"bad-arguments"_s);
}

void TestPageRendering::channelCallsRunInOrder()
{
    // Calls made without waiting for each other are served in order: the close of a document
    // follows the render asked before it, so the render still finds the document open.
    RenderingChannel channel;
    const PdfRenderer client(channel.messenger());
    const auto document = run(client.open(writeFixture(u"595 x 842.pdf"_s, {QSizeF(595, 842)})));
    // Both calls are sent before either is awaited.
    auto render = client.render(document.id, 0, 1190, 1684);
    auto close = client.close(document.id);
    // The render is awaited first; it must have found the document still open.
    QVERIFY(run(std::move(render)));
    run(std::move(close));
}

QTEST_GUILESS_MAIN(TestPageRendering)
#include "test_page_rendering.moc"
