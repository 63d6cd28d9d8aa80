// The start-up choices, the home screen and the reader, on the real toolkit with a fake file dialog.

#include "app/brand.h"
#include "app/gradient_app_bar.h"
#include "app/main.h"
#include "app/pdf_reader_page.h"
#include "platform/engine/binding.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/fonts.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/page.h"
#include "platform/toolkit/theme.h"
#include "tests/support/fake_file_dialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QTest>

using namespace velmorin;

namespace {

using test_support::FakeFileDialog;

QList<QAbstractButton *> tiles(QWidget *root)
{
    QList<QAbstractButton *> result;
    const auto buttons = root->findChildren<QAbstractButton *>(QStringLiteral("toolCard"));
    for (QAbstractButton *button : buttons)
        result << button;
    return result;
}

QString testPdf()
{
    return QStringLiteral(VELMORIN_TESTDATA_DIR "/pdf/valid/pypdf-001-minimal-document.pdf");
}

} // namespace

class TestHome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The fonts the build copies into the program's assets, as the engine loads them.
        toolkit::Fonts::loadFromAssets(QStringLiteral(VELMORIN_BINARY_DIR "/bundle/data/app_assets"));
    }
    void startPdf_data();
    void startPdf();
    void readerTitle_data();
    void readerTitle();
    void homeShowsSevenTilesAndTheSignInEntry();
    void startPdfOpensTheReaderOnceAfterTheFirstFrame();
    void readCancelledDoesNothing();
    void readOpensTheChosenFile();
    void gradientBarHeightIsFixed();
    void gradientBarPaintsTheThemeInForce();
};

void TestHome::startPdf_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // null: no start PDF
    QTest::newRow("no arguments") << QStringList{} << QString();
    QTest::newRow("windows path, upper-case extension")
        << QStringList{QStringLiteral("C:\\Docs\\Relatorio.PDF")} << QStringLiteral("C:\\Docs\\Relatorio.PDF");
    QTest::newRow("unix path") << QStringList{QStringLiteral("/tmp/a b.pdf")} << QStringLiteral("/tmp/a b.pdf");
    QTest::newRow("pdf then more") << QStringList{QStringLiteral("x.pdf.txt")} << QString();
    QTest::newRow("no extension") << QStringList{QStringLiteral("contrato")} << QString();
    QTest::newRow("just .pdf") << QStringList{QStringLiteral(".pdf")} << QStringLiteral(".pdf");
    QTest::newRow("three characters") << QStringList{QStringLiteral("pdf")} << QString();
    QTest::newRow("option first") << QStringList{QStringLiteral("--platform"), QStringLiteral("a.pdf")} << QString();
    QTest::newRow("blanks kept") << QStringList{QStringLiteral(" a.pdf")} << QStringLiteral(" a.pdf");
    QTest::newRow("trailing blank") << QStringList{QStringLiteral("a.pdf ")} << QString();
}

void TestHome::startPdf()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    const std::optional<QString> chosen = app::startPdfFrom(arguments);
    QCOMPARE(chosen.has_value(), !expected.isNull());
    if (chosen)
        QCOMPARE(*chosen, expected);
}

void TestHome::readerTitle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("backslashes") << QStringLiteral("C:\\Users\\ana\\Docs\\Contrato.pdf") << QStringLiteral("Contrato.pdf");
    QTest::newRow("slashes") << QStringLiteral("/home/ana/Docs/Contrato.pdf") << QStringLiteral("Contrato.pdf");
    QTest::newRow("mixed") << QStringLiteral("C:/Docs\\sub/Contrato.pdf") << QStringLiteral("Contrato.pdf");
    QTest::newRow("bare name") << QStringLiteral("Contrato.pdf") << QStringLiteral("Contrato.pdf");
    QTest::newRow("trailing separator") << QStringLiteral("/tmp/") << QString();
}

void TestHome::readerTitle()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(app::PdfReaderPage::titleFor(path), title);
}

// Builds the home screen with no start PDF, then checks the tool tiles, their two-column layout
// and shape, and the top-bar entries shown when nobody is signed in.
void TestHome::homeShowsSevenTilesAndTheSignInEntry()
{
    // build() returns a raw pointer; the unique_ptr owns the whole widget tree and destroys it
    // when the test slot returns.
    std::unique_ptr<toolkit::App> root(app::VelmorinPDF(std::nullopt).build());
    // A fixed window size makes the two-column tile layout and the tile sizes checked below
    // reproducible.
    root->resize(1280, 720);
    root->show();
    // Geometry is only final once the window is exposed, so the x()/y() and size checks must come
    // after this wait.
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));

    const QStringList expected = {QStringLiteral("Ler PDF"),           QStringLiteral("Juntar PDFs"),
                                  QStringLiteral("Dividir PDF"),       QStringLiteral("Comprimir PDF"),
                                  QStringLiteral("Converter Imagens"), QStringLiteral("Assinar PDF"),
                                  QStringLiteral("OCR (texto)")};
    // The loop below compares tile i to label i, so this test also fixes the order in which
    // findChildren returns the tiles.
    const QList<QAbstractButton *> found = tiles(root.get());
    // Comparing the counts first keeps the index loop from reading past the end of the shorter
    // list.
    QCOMPARE(found.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(found[i]->text(), expected[i]);
        QVERIFY(found[i]->isEnabled());
    }
    // Two columns: the first two tiles share a row, the third starts the next one.
    QCOMPARE(found[0]->y(), found[1]->y());
    // A strictly larger y is what puts the third tile on a new row rather than further along the
    // first one.
    QVERIFY(found[2]->y() > found[0]->y());
    // Equal x for tiles 0 and 2 shows the second row starts in the first column.
    QCOMPARE(found[0]->x(), found[2]->x());
    // Width to height 1.15.
    QVERIFY2(qAbs(found[0]->width() / qreal(found[0]->height()) - 1.15) < 0.02,
             qPrintable(QStringLiteral("%1x%2").arg(found[0]->width()).arg(found[0]->height())));

    // Nobody is signed in: "Entrar", no account entries.
    auto *login = root->findChild<QAbstractButton *>(QStringLiteral("loginButton"));
    QVERIFY(login);
    QCOMPARE(login->text(), QStringLiteral("Entrar"));
    // findChild returns null when no such button exists, so these checks prove the account entries
    // are absent, not merely hidden.
    QVERIFY(!root->findChild<QAbstractButton *>(QStringLiteral("accountButton")));
    QVERIFY(!root->findChild<QAbstractButton *>(QStringLiteral("myAccountButton")));
    auto *support = root->findChild<QAbstractButton *>(QStringLiteral("supportButton"));
    QVERIFY(support);
    QCOMPARE(support->toolTip(), QStringLiteral("Suporte"));
    auto *title = root->findChild<QLabel *>(QStringLiteral("gradientAppBarTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("VelmorinPDF"));
}

// A start PDF given at build time must push exactly one reader, and that push must not happen
// again later.
void TestHome::startPdfOpensTheReaderOnceAfterTheFirstFrame()
{
    // The same path built by testPdf() is passed in here and compared against the reader's path
    // below.
    std::unique_ptr<toolkit::App> root(app::VelmorinPDF(testPdf()).build());
    root->resize(800, 600);
    root->show();
    toolkit::Navigator *navigator = root->navigator();
    // QTRY_COMPARE polls the event loop until the deadline, because the reader is pushed only
    // after the first frame; a depth of 2 means home plus reader.
    QTRY_COMPARE(navigator->depth(), 2);
    auto *reader = qobject_cast<app::PdfReaderPage *>(navigator->top());
    QVERIFY(reader);
    QCOMPARE(reader->path(), testPdf());
    // All pages, fitted to the width.
    auto *view = reader->findChild<QPdfView *>();
    QVERIFY(view);
    QCOMPARE(view->pageMode(), QPdfView::PageMode::MultiPage);
    QCOMPARE(view->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    // The fixture file has one page, so this also shows the document actually loaded.
    QCOMPARE(view->document()->pageCount(), 1);

    // pop() returns true when it removed a page.
    QVERIFY(navigator->pop());
    // The short wait lets queued events run, so a late second push would show up in the depth
    // check.
    QTest::qWait(50);
    QCOMPARE(navigator->depth(), 1);
    // Rebuilding the home screen does not open the reader again.
    navigator->top()->rebuild();
    QTest::qWait(50);
    QCOMPARE(navigator->depth(), 1);
}

// Clicking "Ler PDF" when the fake dialog gives no answer must leave the navigator untouched and
// must ask for one file only.
void TestHome::readCancelledDoesNothing()
{
    // Declared before root, so by C++ destruction order it outlives the app it answers for.
    FakeFileDialog dialog;
    std::unique_ptr<toolkit::App> root(app::VelmorinPDF(std::nullopt).build());
    root->show();
    // The first tile is "Ler PDF", by the tile order the home test checks.
    tiles(root.get()).first()->click();
    QTRY_COMPARE(dialog.callCount(), 1);
    // The dialog call has already happened; this wait gives a mistaken push time to arrive before
    // the depth check.
    QTest::qWait(50);
    QCOMPARE(root->navigator()->depth(), 1);
    // One PDF, single selection.
    const QVariantMap arguments = dialog.lastArguments();
    QCOMPARE(arguments.value(QStringLiteral("multiple")).toBool(), false);
}

void TestHome::readOpensTheChosenFile()
{
    FakeFileDialog dialog;
    // The answer is set up before the tile is clicked, so the dialog returns the fixture path on
    // its first call.
    dialog.answer({testPdf()});
    std::unique_ptr<toolkit::App> root(app::VelmorinPDF(std::nullopt).build());
    root->show();
    tiles(root.get()).first()->click();
    QTRY_COMPARE(root->navigator()->depth(), 2);
    auto *reader = qobject_cast<app::PdfReaderPage *>(root->navigator()->top());
    QVERIFY(reader);
    QCOMPARE(reader->path(), testPdf());
}

void TestHome::gradientBarHeightIsFixed()
{
    // A one-character title and a 300-character one must give the same 56-pixel height, so the
    // bar's height does not grow with its text.
    app::GradientAppBar shortBar(QStringLiteral("A"));
    app::GradientAppBar longBar(QString(300, QLatin1Char('x')));
    QCOMPARE(shortBar.sizeHint().height(), 56);
    QCOMPARE(longBar.sizeHint().height(), 56);
}

// Built under the brand theme, then painted under one whose bar text is yellow: the emoji's and the
// title's text colour, and the title's pixels, are the yellow.
void TestHome::gradientBarPaintsTheThemeInForce()
{
    // The previous theme is saved so it can be restored; Theme::current() is state shared with the
    // other tests in this process.
    const toolkit::Theme before = toolkit::Theme::current();
    toolkit::Theme::setCurrent(app::Brand::theme());
    app::GradientAppBar bar(QStringLiteral("VelmorinPDF"));
    bar.resize(400, 56);
    auto *emoji = bar.findChild<QLabel *>(QStringLiteral("gradientAppBarEmoji"));
    auto *title = bar.findChild<QLabel *>(QStringLiteral("gradientAppBarTitle"));
    QVERIFY(emoji);
    QVERIFY(title);
    // This is the white of the brand theme at construction, checked before the switch so the later
    // yellow can only come from repainting.
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::white));

    toolkit::Theme yellow = app::Brand::theme();
    yellow.appBar.foreground = QColor::fromRgba(0xFFFFEB3B);
    toolkit::Theme::setCurrent(yellow);
    // grab() paints the bar now, under the yellow theme, which is when the labels must pick up the
    // new foreground.
    const QImage image = bar.grab().toImage();
    // The theme is restored before any assertion, because a failing QCOMPARE returns from the slot
    // and would otherwise leave yellow in force for later tests.
    toolkit::Theme::setCurrent(before);

    QCOMPARE(emoji->palette().color(QPalette::WindowText), yellow.appBar.foreground);
    QCOMPARE(title->palette().color(QPalette::WindowText), yellow.appBar.foreground);
    // The title's rectangle is mapped into bar coordinates, because the image is of the whole bar.
    const QRect area(title->mapTo(&bar, QPoint(0, 0)), title->size());
    int yellowPixels = 0;
    int whitePixels = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // rgb() always carries a full alpha byte, so the pixel's alpha is forced to full
            // before comparing; for example, a title pixel with a lower alpha but the yellow RGB
            // then still counts as yellow.
            const QRgb pixel = image.pixel(x, y) | 0xFF000000u;
            // The comparison yields a bool, which adds 1 or 0 to the count.
            yellowPixels += pixel == yellow.appBar.foreground.rgb();
            whitePixels += pixel == 0xFFFFFFFFu;
        }
    }
    QVERIFY(yellowPixels > 0);
    // Not a single white pixel means no part of the title was still drawn in the colour it had
    // when it was built.
    QCOMPARE(whitePixels, 0);
}

QTEST_MAIN(TestHome)
#include "test_home.moc"
