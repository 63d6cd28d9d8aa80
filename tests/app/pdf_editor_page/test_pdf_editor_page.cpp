// The annotation editor through its widgets, with a fake share sheet and a fake image picker, on
// generated PDFs: the title, the tools and their icons, labels and stamps where they are shown and
// where drags leave them, erasing, the marks, resizing, and what saves write and report.

#include "editor_fixture.h"

#include "app/pdf_editor_page.h"
#include "app/pdf_tools.h"
#include "platform/toolkit/bottom_bar.h"
#include "platform/toolkit/icon_button.h"
#include "platform/toolkit/top_bar.h"

#include "platform/engine/image_decoding.h"
#include "platform/pdf/pdf_bitmap.h"
#include "platform/pdf/pdf_error.h"
#include "tests/support/pdf_test_support.h"

#include <QImageReader>
#include <QPdfDocument>
#include <QWheelEvent>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace velmorin;
using namespace Qt::Literals::StringLiterals;
using app::EditorTool;
using app::PdfEditorPage;

namespace {

const QSize screenSize(1280, 720);

// Bitwise CRC-32 over the bytes, in reflected form with the register started at all ones and
// inverted at the end; PNG requires this checksum at the end of every chunk, and pngChunk computes
// it over the chunk's type and data.
quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Four bytes, most significant first, the byte order PNG uses for lengths, sizes and checksums;
// for example 60 gives 00 00 00 3C.
QByteArray be32(quint32 v)
{
    const char bytes[4] = {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    return QByteArray(bytes, 4);
}

// Length of the data alone, then type, data and the checksum of type plus data; the length field
// is left out of the checksum.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    return be32(quint32(data.size())) + type + data + be32(crc32Of(type + data));
}

// PNG signature followed by an IHDR chunk for truecolour at the given bit depth; width and height
// are written as stated whatever pixel data follows, so a header can claim far more pixels than
// its data holds.
QByteArray pngHeader(QSize size, char bitDepth)
{
    // Compression and filter method 0 are the only ones PNG defines.
    const char rest[5] = {bitDepth, 2, 0, 0, 0}; // RGB, no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8)
           + pngChunk("IHDR", be32(quint32(size.width())) + be32(quint32(size.height())) + QByteArray(rest, 5));
}

// The signature and header of a PNG of `size`, with a token of pixel data.
QByteArray pngHeaderOnly(QSize size)
{
    // Meant to be read only as far as the header: initTestCase checks that QImageReader reports
    // 20000 × 15000 from it, and the tests that use it rely on the pixel data never being decoded.
    return pngHeader(size, 8) + pngChunk("IDAT", QByteArray("\x78\x9c\x03\x00", 4)) + pngChunk("IEND", {});
}

// A PNG of `size` in one dark green at 16 bits a channel, made directly: its first row holds the
// colour, every other row repeats the one above (filter "Up", all zeros), so it compresses at once.
QByteArray deepGreenPng(QSize size)
{
    // Each scan line is one filter byte plus six bytes a pixel (three 16-bit samples); for the
    // 6400-wide photo that is 1 + 38 400 = 38 401 bytes, and 5600 rows make about 215 MB of raw
    // data.
    const qsizetype row = 1 + qsizetype(size.width()) * 6;
    // All zeros at first: row 0 gets filter type 0 and black pixels until its green bytes are set
    // below.
    QByteArray raw(row * size.height(), '\0');
    for (int x = 0; x < size.width(); ++x)
        raw[1 + x * 6 + 2] = char(0x80); // green 0x8000
    for (int y = 1; y < size.height(); ++y)
        raw[y * row] = 2;
    // qCompress puts a 4-byte big-endian length before the zlib stream, which a PNG IDAT must not
    // contain; level 1 is zlib's fastest, applied here to about 215 MB.
    const QByteArray zlib = qCompress(raw, 1).mid(4); // without qCompress's length prefix
    // Bit depth 16 makes Qt decode the picture as RGBX64, which initTestCase checks.
    return pngHeader(size, 16) + pngChunk("IDAT", zlib) + pngChunk("IEND", {});
}
// The icon colour of the chosen tool; choosingATool expects exactly one of the three tool icons in
// it.
const QColor blue = QColor::fromRgba(0xFF2196F3);
// The icon colour of a tool that is not chosen, and of all three tools on a fresh screen.
const QColor black = QColor::fromRgba(0xFF000000);

} // namespace

// Each test gets a new editor window, new fakes and an emptied documents folder from init; the PDF
// and pictures written by initTestCase last the whole run. Helpers that use QVERIFY or QCOMPARE
// return only from themselves on failure, though the test is still reported failed.
class TestPdfEditorPage : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test: writes the two-page PDF and the pictures that every test reuses.
    void initTestCase();
    // Runs before each test, row by row for data-driven tests.
    void init();
    // Runs after each test; tears down in the reverse order of init.
    void cleanup();

    void title_data();
    void title();
    void toolTextForm_data();
    void toolTextForm();
    void freshScreen();
    // Its rows must run in the listed order; the first row depends on no image having been read
    // yet in the process.
    void pictureDecodesTheSameWhateverRanFirst_data();
    void pictureDecodesTheSameWhateverRanFirst();
    void choosingATool_data();
    void choosingATool();
    void viewerTakesThePointerOnlyWithoutTheDrawingLayer();
    void dialogTexts_data();
    void dialogTexts();
    void newLabelAndStampPositions();
    void cancelledPickAddsNothing();
    void deletesInOrder();
    void marksHiddenWithTextAndShownAgain();
    void clickDrawsADot_data();
    void clickDrawsADot();
    void cancelledGestureKeepsItsPoints();
    void highlighterOverPenAndTwiceAtJoints();
    void draggedLabelLandsWhereItsCopyWasReleased();
    void stampFollowsThePointer();
    void labelsAndStampsLieAboveTheDrawingLayer_data();
    void labelsAndStampsLieAboveTheDrawingLayer();
    void fractionsOutsideThePageAreKeptAndSaved();
    void resizeMovesLabelsAndStampsButNotMarks();
    void nothingToSave();
    void saveSharesTheNewFile();
    void twoSavesGiveTwoFiles();
    void failingShareShowsBothMessages();
    void unreadableImageIsReported();
    void failedReadIsReported();
    void outOfMemoryWhileReadingIsReported();
    void failingStampingIsReported();
    void closingWhileSavingKeepsTheFileAndShowsNothing();

private:
    // Valid only between init and cleanup, while m_editor exists.
    PdfEditorPage *page() const { return m_editor->page(); }
    // Searches all descendants of the editing area by object name; the result may be null, which
    // drawOn checks before use.
    QWidget *layer() const { return page()->editingArea()->findChild<QWidget *>(QStringLiteral("drawingLayer")); }
    // Strip buttons are found by an object name equal to their icon name, inside the bottom bar
    // named "toolStrip".
    toolkit::IconButton *stripButton(const QString &icon) const
    {
        return page()->findChild<toolkit::BottomBar *>(QStringLiteral("toolStrip"))->findChild<toolkit::IconButton *>(icon);
    }
    // Clicks the tool's strip button and checks the page took the tool.
    void choose(EditorTool tool);
    // Draws one gesture on the drawing layer through the given points, in layer coordinates.
    void drawOn(const QList<QPoint> &points);
    // Adds a stamp as if the user had picked this file.
    void addStamp(const QString &file);
    // One stroke, one label, one stamp and one highlight, leaving the highlighter chosen.
    void addOneOfEach();

    // Created once in initTestCase and kept for the run; its documents folder is what pdfs()
    // lists.
    std::unique_ptr<fixture::PrivateHome> m_home;
    // Records each share call, with its paths, text and the snack bars shown before it; behaviour
    // can make it fail.
    std::unique_ptr<test_support::FakeShareSheet> m_share;
    // Answers picks from answers and counts calls.
    std::unique_ptr<test_support::FakeImagePicker> m_picker;
    std::unique_ptr<fixture::EditorWindow> m_editor;
    // The generated two-page PDF every editor is opened on.
    QString m_pdf;
    // A 60 × 30 blue picture; stamps made from it are 120 × 60 on screen.
    QString m_png;
    // The 16-bit picture whose decoded pixels pass Qt's default allocation limit.
    QString m_photo;
    // The header-only PNG that claims 20000 × 15000 pixels.
    QString m_oversized;
};

void TestPdfEditorPage::initTestCase()
{
    m_home = std::make_unique<fixture::PrivateHome>();
    m_pdf = fixture::writeFile(m_home->path() + QStringLiteral("/Contrato.pdf"), fixture::makePdf(2));
    m_png = fixture::writeSolidPng(m_home->path() + QStringLiteral("/carimbo.png"), {60, 30}, Qt::blue);
    QVERIFY(!m_pdf.isEmpty() && !m_png.isEmpty());
    // Called before the QImageReader checks below, so they run under the same limit as the rest of
    // the run.
    engine::setImageAllocationLimit(); // as the program's start-up does
    // A picture of 16 bits a channel whose decoded pixels (287 MB) pass Qt's default allocation limit
    // of 256 MB.
    m_photo = fixture::writeFile(m_home->path() + QStringLiteral("/foto.png"), deepGreenPng({6400, 5600}));
    QVERIFY(!m_photo.isEmpty());
    // Shows the 16-bit depth is read as RGBX64, the 8-byte format that the 287 MB figure assumes.
    QCOMPARE(QImageReader(m_photo).imageFormat(), QImage::Format_RGBX64);
    // A PNG whose header states more pixels than the document layer takes; its pixels are never read.
    m_oversized = fixture::writeFile(m_home->path() + QStringLiteral("/enorme.png"), pngHeaderOnly({20000, 15000}));
    QVERIFY(!m_oversized.isEmpty());
    // size() comes from the header alone, so this passes even though the pixel data is only a
    // token.
    QCOMPARE(QImageReader(m_oversized).size(), QSize(20000, 15000));
}

void TestPdfEditorPage::init()
{
    // Emptied first, so that m_home->pdfs() counts only the files the current test saves.
    m_home->clearDocuments();
    m_share = std::make_unique<test_support::FakeShareSheet>();
    m_picker = std::make_unique<test_support::FakeImagePicker>();
    m_editor = std::make_unique<fixture::EditorWindow>(m_pdf, screenSize);
    // The fake reads the window's snack bars through this at the moment of sharing; the lambda
    // captures this, so it always reads the current test's editor.
    m_share->snackBars = [this] { return m_editor->window().snackBars(); };
}

void TestPdfEditorPage::cleanup()
{
    // Destroyed in the reverse order of creation in init; m_home stays for the whole run.
    m_editor.reset();
    m_picker.reset();
    m_share.reset();
}

void TestPdfEditorPage::choose(EditorTool tool)
{
    // Only text, draw and highlight have strip buttons; any other value, none included, clicks the
    // highlighter.
    const QString icon = tool == EditorTool::text   ? QStringLiteral("text_fields")
                         : tool == EditorTool::draw ? QStringLiteral("brush")
                                                    : QStringLiteral("highlight");
    QTest::mouseClick(stripButton(icon), Qt::LeftButton);
    // Catches a click that missed its button or a page that refused the tool.
    QCOMPARE(page()->tool(), tool);
}

// Pressed at the first point, moved through the rest and released at the last; one point makes a
// plain click. The list must not be empty, and the layer must be visible, which only the pen and
// the highlighter achieve.
void TestPdfEditorPage::drawOn(const QList<QPoint> &points)
{
    QWidget *target = layer();
    // A hidden layer would receive synthetic events that a user could never produce.
    QVERIFY(target && target->isVisible());
    // The layer fills the editing area, as choosingATool checks, so these points are editing-area
    // coordinates as well.
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        QTest::mouseMove(target, points[i]);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, points.last());
}

void TestPdfEditorPage::addStamp(const QString &file)
{
    // One answer holding one path; an empty list, as in cancelledPickAddsNothing, makes the pick
    // return nothing.
    m_picker->answers = {{file}};
    // waitFor spins an event loop until the addImage task has finished, so the stamp's view exists
    // afterwards.
    QCoro::waitFor(page()->addImage());
}

void TestPdfEditorPage::addOneOfEach()
{
    // Created in the order stroke, label, stamp, highlight; the highlighter is chosen last, and
    // deletesInOrder checks that it stays chosen through erasing.
    choose(EditorTool::draw);
    drawOn({{50, 50}, {90, 60}});
    choose(EditorTool::text);
    m_editor->addLabel(QStringLiteral("Olá"));
    addStamp(m_png);
    choose(EditorTool::highlight);
    drawOn({{50, 200}, {200, 200}});
}

void TestPdfEditorPage::title_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // Windows separators alone; the last part after either separator is the file name.
    QTest::newRow("backslashes") << QStringLiteral("C:\\docs\\a.pdf") << QStringLiteral("Editar: a.pdf");
    QTest::newRow("slashes") << QStringLiteral("docs/a.pdf") << QStringLiteral("Editar: a.pdf");
    // Both separator kinds in one path still give only the last part.
    QTest::newRow("mixed") << QStringLiteral("C:\\docs/sub\\Contrato.pdf") << QStringLiteral("Editar: Contrato.pdf");
    // With no separator the whole string is the name.
    QTest::newRow("bare name") << QStringLiteral("a.pdf") << QStringLiteral("Editar: a.pdf");
}

void TestPdfEditorPage::title()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    // The static title and the one shown on a page built from the same path must agree.
    QCOMPARE(PdfEditorPage::titleFor(path), title);
    // A second page apart from m_editor, destroyed when the test ends; none of these paths exists,
    // so the title comes from the string alone.
    PdfEditorPage editor(path);
    auto *bar = qobject_cast<toolkit::TopBar *>(editor.topBar());
    QVERIFY(bar);
    QCOMPARE(bar->title(), title);
}

void TestPdfEditorPage::toolTextForm_data()
{
    QTest::addColumn<EditorTool>("tool");
    QTest::addColumn<QString>("text");
    // The same text appears in QTest failure messages, through the toString specialization in the
    // fixture.
    QTest::newRow("none") << EditorTool::none << QStringLiteral("EditorTool.none");
    QTest::newRow("text") << EditorTool::text << QStringLiteral("EditorTool.text");
    QTest::newRow("draw") << EditorTool::draw << QStringLiteral("EditorTool.draw");
    QTest::newRow("highlight") << EditorTool::highlight << QStringLiteral("EditorTool.highlight");
}

void TestPdfEditorPage::toolTextForm()
{
    QFETCH(EditorTool, tool);
    QFETCH(QString, text);
    QCOMPARE(app::toText(tool), text);
}

void TestPdfEditorPage::freshScreen()
{
    // A new editor starts with no tool, the drawing layer hidden and the floating add button
    // hidden.
    QCOMPARE(page()->tool(), EditorTool::none);
    QVERIFY(!layer()->isVisible());
    QVERIFY(!page()->floatingActionButton()->isVisible());
    auto *save = page()->findChild<toolkit::IconButton *>(QStringLiteral("saveButton"));
    QVERIFY(save && save->isVisible() && save->isEnabled());
    auto *strip = page()->findChild<toolkit::BottomBar *>(QStringLiteral("toolStrip"));
    QCOMPARE(strip, page()->bottomBar());
    QStringList icons;
    // Each button is checked to have no tooltip while its icon name is collected.
    for (toolkit::IconButton *button : strip->buttons()) {
        icons.append(button->iconName());
        QVERIFY(button->toolTip().isEmpty());
    }
    // The strip shows exactly five buttons, in this order.
    QCOMPARE(icons, (QStringList{QStringLiteral("text_fields"), QStringLiteral("brush"), QStringLiteral("highlight"),
                                 QStringLiteral("image"), QStringLiteral("delete")}));
    QCOMPARE(stripButton(QStringLiteral("text_fields"))->color(), black);
    QCOMPARE(stripButton(QStringLiteral("brush"))->color(), black);
    QCOMPARE(stripButton(QStringLiteral("highlight"))->color(), black);
    // An invalid colour means none was set on the button, unlike the explicit black on the three
    // tools.
    QVERIFY(!stripButton(QStringLiteral("image"))->color().isValid());
    QVERIFY(!stripButton(QStringLiteral("delete"))->color().isValid());
    // The viewer is a direct child of the editing area and fills it, so the labels, stamps and
    // layer that share that parent lie over the document.
    QCOMPARE(page()->viewer()->parentWidget(), page()->editingArea());
    QCOMPARE(page()->viewer()->geometry(), page()->editingArea()->rect());
}

void TestPdfEditorPage::pictureDecodesTheSameWhateverRanFirst_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("large");
    // In this order: the first row decodes before anything else in the process has read an image.
    QTest::newRow("large, nothing before") << QString() << true;
    QTest::newRow("large, after a save") << QStringLiteral("save") << true;
    QTest::newRow("too many pixels, nothing before") << QString() << false;
    QTest::newRow("too many pixels, after the document layer") << QStringLiteral("document layer") << false;
}

void TestPdfEditorPage::pictureDecodesTheSameWhateverRanFirst()
{
    // The screen shows a stamp at the proportions the save stamps it with, or, for an image the
    // document layer does not take, the grey square of a file that is not a picture, whatever read
    // images before it.
    QFETCH(QString, before);
    QFETCH(bool, large);
    // The large picture decodes to 287 MB; the oversized one is only a header that claims 300
    // million pixels.
    const QString file = large ? m_photo : m_oversized;
    // The first branch decodes a small PNG through PdfBitmap, the document layer's decoder; the
    // second runs a full save with a stamp and erases it, so the two stamps added below start from
    // an empty stamp list.
    if (before == QLatin1String("document layer")) {
        QFile png(m_png);
        QVERIFY(png.open(QIODevice::ReadOnly));
        // 60 is the width of m_png as written in initTestCase.
        QCOMPARE(pdf::PdfBitmap::fromBytes(png.readAll()).width(), 60);
    } else if (before == QLatin1String("save")) {
        addStamp(m_png);
        QCoro::waitFor(page()->saveEditedPdf());
        QCOMPARE(m_share->calls.size(), 1);
        // With no stroke or label present, one press of delete reaches the stamp.
        QTest::mouseClick(stripButton(QStringLiteral("delete")), Qt::LeftButton);
        QVERIFY(page()->stamps().isEmpty());
    }
    // Added twice, to check that a second decode of the same file gives the same size as the
    // first.
    addStamp(file);
    addStamp(file);
    const auto stamps = m_editor->stampViews();
    QCOMPARE(stamps.size(), 2);
    // Stamps are 120 wide and keep the picture's proportions: 6400 × 5600 gives 120 × 5600 / 6400
    // = 105 high; the oversized file gets the 120 × 120 square.
    QCOMPARE(stamps[0]->size(), large ? QSize(120, 105) : QSize(120, 120));
    QCOMPARE(stamps[1]->size(), stamps[0]->size());

    QFile image(file);
    QVERIFY(image.open(QIODevice::ReadOnly));
    const QByteArray bytes = image.readAll();
    // The document layer decodes the large picture at full size but throws PdfError for the
    // oversized header, matching the two results shown on screen.
    if (large) {
        const pdf::PdfBitmap bitmap = pdf::PdfBitmap::fromBytes(bytes);
        QCOMPARE(QSize(bitmap.width(), bitmap.height()), QSize(6400, 5600));
    } else {
        QVERIFY_THROWS_EXCEPTION(pdf::PdfError, pdf::PdfBitmap::fromBytes(bytes));
    }
}

void TestPdfEditorPage::choosingATool_data()
{
    QTest::addColumn<EditorTool>("tool");
    QTest::addColumn<QString>("blueIcon");
    QTest::addColumn<bool>("layerShown");
    QTest::newRow("text") << EditorTool::text << QStringLiteral("text_fields") << false;
    QTest::newRow("draw") << EditorTool::draw << QStringLiteral("brush") << true;
    QTest::newRow("highlight") << EditorTool::highlight << QStringLiteral("highlight") << true;
}

void TestPdfEditorPage::choosingATool()
{
    QFETCH(EditorTool, tool);
    QFETCH(QString, blueIcon);
    QFETCH(bool, layerShown);
    choose(tool);
    // The second click goes to a tool that is already chosen.
    choose(tool); // choosing it again keeps it
    for (const QString &icon : {QStringLiteral("text_fields"), QStringLiteral("brush"), QStringLiteral("highlight")})
        QCOMPARE(stripButton(icon)->color(), icon == blueIcon ? blue : black);
    QCOMPARE(layer()->isVisible(), layerShown);
    // When shown, the layer covers the whole editing area.
    if (layerShown)
        QCOMPARE(layer()->geometry(), page()->editingArea()->rect());
    auto *add = page()->floatingActionButton();
    QCOMPARE(add->isVisible(), tool == EditorTool::text);
    if (tool == EditorTool::text) {
        // At the bottom right of the editing area, above the tool strip.
        const QRect area(page()->editingArea()->mapTo(page(), QPoint(0, 0)), page()->editingArea()->size());
        QCOMPARE(add->geometry().right(), area.right() - 16);
        QCOMPARE(add->geometry().bottom(), area.bottom() - 16);
    }
}

void TestPdfEditorPage::viewerTakesThePointerOnlyWithoutTheDrawingLayer()
{
    // Scrolling is measured on the viewer's vertical scroll bar.
    QScrollBar *scroll = page()->viewer()->view()->verticalScrollBar();
    // Waits until the document is laid out taller than the view; until then the value would stay 0
    // in both cases and prove nothing.
    QTRY_VERIFY(scroll->maximum() > 0);
    QWidget *area = page()->editingArea();
    const QPoint middle(area->width() / 2, area->height() / 2);
    auto wheelAt = [&](QWidget *target) {
        // A vertical angle delta of -120 is one wheel notch downwards; the position is given in
        // the target's coordinates, the global one at the middle of the area.
        QWheelEvent wheel(QPointF(target->mapFrom(area, middle)), QPointF(area->mapToGlobal(middle)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    };
    choose(EditorTool::draw);
    // childAt returns the topmost child under the middle, so with the pen chosen the event goes to
    // whatever covers the document there.
    wheelAt(area->childAt(middle));
    // The document has not moved from the top.
    QCOMPARE(scroll->value(), 0);
    choose(EditorTool::text);
    wheelAt(area->childAt(middle));
    // With the text tool the layer is hidden, so the widget under the middle belongs to the viewer
    // and the document scrolls.
    QVERIFY(scroll->value() > 0);
}

void TestPdfEditorPage::dialogTexts_data()
{
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<QStringList>("labels");
    // Text that is kept is trimmed, including tabs; text that is blank or empty adds no label.
    QTest::newRow("a word") << std::optional<QString>(QStringLiteral("Aprovado")) << QStringList{QStringLiteral("Aprovado")};
    QTest::newRow("spaces around") << std::optional<QString>(QStringLiteral("   Aprovado \t "))
                                   << QStringList{QStringLiteral("Aprovado")};
    QTest::newRow("spaces only") << std::optional<QString>(QStringLiteral("    ")) << QStringList{};
    QTest::newRow("empty") << std::optional<QString>(QString()) << QStringList{};
    // nullopt stands for pressing Cancelar.
    QTest::newRow("cancelled") << std::optional<QString>() << QStringList{};
}

void TestPdfEditorPage::dialogTexts()
{
    QFETCH(std::optional<QString>, typed);
    QFETCH(QStringList, labels);
    choose(EditorTool::text);

    // Starting the task opens the dialog before the task is awaited, so the test can answer it and
    // only then wait.
    auto adding = page()->addTextAnnotation();
    const auto dialogs = toolkit::Dialog::openDialogs(page());
    QCOMPARE(dialogs.size(), 1);
    toolkit::Dialog *dialog = dialogs.first();
    QCOMPARE(dialog->title(), QStringLiteral("Adicionar texto"));
    QCOMPARE(dialog->actionCount(), 2);
    QCOMPARE(dialog->actionButton(0)->text(), QStringLiteral("Cancelar"));
    QCOMPARE(dialog->actionButton(1)->text(), QStringLiteral("Adicionar"));
    auto *field = qobject_cast<toolkit::TextField *>(dialog->content());
    QVERIFY(field);
    QCOMPARE(field->label(), QStringLiteral("Texto da anotação"));
    // The field starts empty on every open.
    QVERIFY(field->text().isEmpty());
    if (typed) {
        field->setText(*typed);
        QTest::mouseClick(dialog->actionButton(1), Qt::LeftButton);
    } else {
        // Text is typed before cancelling, to show that cancelling discards whatever was typed.
        field->setText(QStringLiteral("não vale"));
        QTest::mouseClick(dialog->actionButton(0), Qt::LeftButton);
    }
    // Waits for addTextAnnotation to finish after the dialog has closed.
    QCoro::waitFor(std::move(adding));

    QStringList shown;
    for (const auto &label : page()->labels())
        shown.append(label.text);
    QCOMPARE(shown, labels);
    // One view is shown for each label in the model, and none for rejected text.
    QCOMPARE(m_editor->labelViews().size(), labels.size());
    // The tool stays text whatever the answer.
    QCOMPARE(page()->tool(), EditorTool::text);
}

void TestPdfEditorPage::newLabelAndStampPositions()
{
    choose(EditorTool::text);
    m_editor->addLabel(QStringLiteral("Aprovado"));
    addStamp(m_png);
    // Adding a stamp does not change the chosen tool.
    QCOMPARE(page()->tool(), EditorTool::text);
    QCOMPARE(m_picker->callCount(), 1);
    // The picker is asked once, for a single image.
    QCOMPARE(m_picker->lastWasMultiple(), false);

    const auto labels = m_editor->labelViews();
    const auto stamps = m_editor->stampViews();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(stamps.size(), 1);
    // A new label's top-left corner is the centre of the 1280 × 720 area, (640, 360); a new
    // stamp's is at 0.4 of each side, (512, 288).
    QCOMPARE(m_editor->inArea(labels[0]), QPoint(640, 360));
    QCOMPARE(m_editor->inArea(stamps[0]), QPoint(512, 288));
    // 120 wide, the picture's proportions (60 × 30) kept.
    QCOMPARE(stamps[0]->size(), QSize(120, 60));
    // The stamp keeps the path of the picked file, which the save reads again later.
    QCOMPARE(page()->stamps().first().file, m_png);

    // The label's box: yellow at alpha 204 behind the text.
    QImage look(labels[0]->size(), QImage::Format_ARGB32);
    look.fill(Qt::transparent);
    // Only the content is rendered, into a transparent image, so the box's own alpha of 204 can be
    // read back undisturbed.
    labels[0]->content()->render(&look, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor corner = look.pixelColor(1, 1);
    QCOMPARE(corner.alpha(), 204);
    // One step of tolerance either way per channel allows for rounding in painting.
    QVERIFY2(qAbs(corner.red() - 0xFF) <= 1 && qAbs(corner.green() - 0xEB) <= 1 && qAbs(corner.blue() - 0x3B) <= 1,
             qPrintable(corner.name(QColor::HexArgb)));
    // Stamps lie above labels where they overlap.
    labels[0]->move(stamps[0]->pos());
    // childAt returns the topmost widget at a point, so this shows the stamp lies above the label.
    QCOMPARE(page()->editingArea()->childAt(stamps[0]->geometry().center()), stamps[0]);
}

void TestPdfEditorPage::cancelledPickAddsNothing()
{
    // No answers means the pick was cancelled.
    m_picker->answers = {};
    QCoro::waitFor(page()->addImage());
    QCOMPARE(m_picker->callCount(), 1);
    QVERIFY(page()->stamps().isEmpty());
    QVERIFY(m_editor->stampViews().isEmpty());
    // A cancelled pick leaves the tool untouched, still none.
    QCOMPARE(page()->tool(), EditorTool::none);
}

void TestPdfEditorPage::deletesInOrder()
{
    addOneOfEach();
    QCOMPARE(page()->strokes().size(), 1);
    QCOMPARE(page()->labels().size(), 1);
    QCOMPARE(page()->stamps().size(), 1);
    QCOMPARE(page()->highlights().size(), 1);
    // Each press removes the single item of the next kind, in the order strokes, labels, stamps,
    // highlights, together with its view.
    auto *erase = stripButton(QStringLiteral("delete"));

    QTest::mouseClick(erase, Qt::LeftButton);
    QVERIFY(page()->strokes().isEmpty());
    QCOMPARE(page()->labels().size(), 1);
    QTest::mouseClick(erase, Qt::LeftButton);
    QVERIFY(page()->labels().isEmpty());
    QVERIFY(m_editor->labelViews().isEmpty());
    QCOMPARE(page()->stamps().size(), 1);
    QTest::mouseClick(erase, Qt::LeftButton);
    QVERIFY(page()->stamps().isEmpty());
    QVERIFY(m_editor->stampViews().isEmpty());
    QCOMPARE(page()->highlights().size(), 1);
    QTest::mouseClick(erase, Qt::LeftButton);
    QVERIFY(page()->highlights().isEmpty());
    // A further press with nothing left changes nothing.
    QTest::mouseClick(erase, Qt::LeftButton);
    QVERIFY(page()->strokes().isEmpty() && page()->labels().isEmpty() && page()->stamps().isEmpty()
            && page()->highlights().isEmpty());
    // Erasing leaves the last chosen tool in place.
    QCOMPARE(page()->tool(), EditorTool::highlight);
}

void TestPdfEditorPage::marksHiddenWithTextAndShownAgain()
{
    choose(EditorTool::draw);
    drawOn({{100, 100}, {300, 100}});
    choose(EditorTool::highlight);
    drawOn({{100, 300}, {300, 300}});
    // Snapshot of both marks, compared again after the layer has been hidden and shown.
    const QImage before = layer()->grab().toImage();
    // The red channel that the pen line leaves at its middle, (200, 100).
    QCOMPARE(QColor(before.pixel(200, 100)).red(), 0xF4);

    choose(EditorTool::text);
    QVERIFY(!layer()->isVisible());
    // With text chosen, the viewer's viewport is the widget at the pen line, so the layer neither
    // shows nor takes the pointer there.
    QCOMPARE(page()->editingArea()->childAt(200, 100), page()->viewer()->view()->viewport());

    choose(EditorTool::draw);
    QVERIFY(layer()->isVisible());
    QCOMPARE(page()->strokes(), (QList<QList<QPointF>>{{QPointF(100, 100), QPointF(300, 100)}}));
    QCOMPARE(page()->highlights(), (QList<QList<QPointF>>{{QPointF(100, 300), QPointF(300, 300)}}));
    // Hiding the layer loses nothing: the marks redraw pixel for pixel the same.
    QCOMPARE(layer()->grab().toImage(), before);
}

void TestPdfEditorPage::clickDrawsADot_data()
{
    QTest::addColumn<EditorTool>("tool");
    QTest::addColumn<int>("radius");
    // A radius of 0 checks the pen only at the click point, and the unchanged pixel 3 px away
    // bounds its dot.
    QTest::newRow("pen") << EditorTool::draw << 0;
    // For the highlighter the pixels 8 px to the right of and above the click change, and the one
    // 11 px to the right does not.
    QTest::newRow("highlighter") << EditorTool::highlight << 8;
}

void TestPdfEditorPage::clickDrawsADot()
{
    // A plain click is a stroke of one point: it shows as a dot of the tool's width, and one press
    // of delete removes it.
    QFETCH(EditorTool, tool);
    QFETCH(int, radius);
    choose(tool);
    const QImage empty = layer()->grab().toImage();
    drawOn({{120, 120}});
    const auto &strokes = tool == EditorTool::draw ? page()->strokes() : page()->highlights();
    QCOMPARE(strokes, (QList<QList<QPointF>>{{QPointF(120, 120)}}));
    // After the release nothing is left in progress.
    QVERIFY(page()->currentStroke().isEmpty() && page()->currentHighlight().isEmpty());
    const QImage dot = layer()->grab().toImage();
    for (const QPoint &p : {QPoint(120, 120), QPoint(120 + radius, 120), QPoint(120, 120 - radius)})
        QVERIFY2(dot.pixel(p) != empty.pixel(p), qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
    QCOMPARE(dot.pixel(120 + radius + 3, 120), empty.pixel(120 + radius + 3, 120));

    QTest::mouseClick(stripButton(QStringLiteral("delete")), Qt::LeftButton);
    QVERIFY(page()->strokes().isEmpty() && page()->highlights().isEmpty());
    // Delete restores the layer exactly as it was before the click.
    QCOMPARE(layer()->grab().toImage(), empty);
}

void TestPdfEditorPage::cancelledGestureKeepsItsPoints()
{
    choose(EditorTool::draw);
    QTest::mousePress(layer(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
    // The button is still held, so the gesture has not ended.
    QTest::mouseMove(layer(), QPoint(250, 150));
    // Another tool while the pointer is still down takes the layer away: the pan is cut off.
    choose(EditorTool::text);
    // The cut-off gesture stays as the current stroke instead of being committed.
    QCOMPARE(page()->currentStroke(), (QList<QPointF>{QPointF(100, 150), QPointF(250, 150)}));
    QVERIFY(page()->strokes().isEmpty());

    choose(EditorTool::draw);
    // x 180 lies between 100 and 250 on y 150, so the uncommitted stroke is still painted when the
    // layer returns.
    QCOMPARE(QColor(layer()->grab().toImage().pixel(180, 150)).red(), 0xF4);
    // Erasing never touches the current stroke.
    QTest::mouseClick(stripButton(QStringLiteral("delete")), Qt::LeftButton);
    QCOMPARE(page()->currentStroke().size(), 2);
    // The next start replaces it.
    drawOn({{100, 400}, {140, 420}});
    // Only the new gesture is committed; the old current stroke is dropped.
    QCOMPARE(page()->strokes(), (QList<QList<QPointF>>{{QPointF(100, 400), QPointF(140, 420)}}));
    QVERIFY(page()->currentStroke().isEmpty());
}

void TestPdfEditorPage::highlighterOverPenAndTwiceAtJoints()
{
    choose(EditorTool::draw);
    const QImage empty = layer()->grab().toImage();
    // A vertical pen line at x 200, then a highlight drawn across it with its middle point, and so
    // a joint, at (200, 250).
    drawOn({{200, 100}, {200, 400}});
    choose(EditorTool::highlight);
    drawOn({{100, 250}, {200, 250}, {300, 250}});
    const QImage marks = layer()->grab().toImage();
    // Where the two cross the translucent yellow lies over the red pen.
    const QColor crossing = marks.pixelColor(200, 250);
    const QColor pen = marks.pixelColor(200, 150);
    // The pixel must differ from plain pen and carry more green, showing that the highlight is
    // painted after the pen.
    QVERIFY2(crossing != pen && crossing.green() > pen.green(), qPrintable(crossing.name()));
    // The highlighter's segments meet at (200, 250) above the pen line, so compare just beside
    // the joint, inside both round caps, with the middle of one segment.
    const QColor joint = marks.pixelColor(205, 252);
    const QColor single = marks.pixelColor(150, 252);
    const QColor ground = empty.pixelColor(150, 252);
    // Distance from the background's blue channel: a spot painted twice lies further from the
    // background than one painted once.
    auto distance = [&](const QColor &c) { return std::abs(c.blue() - ground.blue()); };
    QVERIFY2(distance(joint) > distance(single), qPrintable(joint.name() + QLatin1Char(' ') + single.name()));
}

void TestPdfEditorPage::draggedLabelLandsWhereItsCopyWasReleased()
{
    choose(EditorTool::text);
    m_editor->addLabel(QStringLiteral("Aprovado"));
    choose(EditorTool::draw); // labels move in every tool, also over the drawing layer
    auto *item = m_editor->labelViews().first();
    const QSize size = item->size();
    const QPoint grab(10, 8);
    // Three moves; the first takes the label far up and to the left of the centre.
    const QList<QPoint> moves{{-300, -200}, {45, 17}, {-3, 250}};
    // A new label starts at the centre of the area.
    QPoint expected(640, 360);
    for (const QPoint &delta : moves) {
        QTest::mousePress(item, Qt::LeftButton, Qt::NoModifier, grab);
        // Half of the move first, to check the drag copy in mid-drag.
        QTest::mouseMove(item, grab + delta / 2);
        // While dragged the label's place is empty and a copy of its size follows the pointer.
        QVERIFY(item->isDragging());
        QVERIFY(!item->content()->isVisible());
        QCOMPARE(item->dragCopy()->size(), size);
        QCOMPARE(m_editor->area()->mapFromGlobal(item->dragCopy()->mapToGlobal(QPoint(0, 0))),
                 expected + delta / 2);
        // Releasing here drops the label at the half-way point, so the second drag starts from
        // there.
        QTest::mouseRelease(item, Qt::LeftButton, Qt::NoModifier, grab + delta / 2);

        // delta - delta / 2 makes the two halves add up to delta exactly, whatever rounding QPoint
        // division does.
        const QPoint released = m_editor->dragLabel(item, grab, delta - delta / 2);
        QCOMPARE(released, expected + delta);
        expected += delta;
        // The label lands at the corner its copy had at the release.
        QCOMPARE(m_editor->inArea(item), released);
        QVERIFY(!item->isDragging());
        QVERIFY(item->content()->isVisible());
    }
    const QPointF fractions = page()->labels().first().fractions;
    // After all three moves expected is (640 - 300 + 45 - 3, 360 - 200 + 17 + 250) = (382, 427),
    // stored as 382 / 1280 and 427 / 720.
    QCOMPARE(fractions, QPointF(expected.x() / 1280.0, expected.y() / 720.0));
    // Dragging over the drawing layer with the pen chosen drew nothing.
    QVERIFY(page()->strokes().isEmpty() && page()->currentStroke().isEmpty());
}

void TestPdfEditorPage::stampFollowsThePointer()
{
    addStamp(m_png);
    QWidget *stamp = m_editor->stampViews().first();
    // A press alone does nothing.
    QTest::mousePress(stamp, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(stamp, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A press and release without a move leaves the stamp at its starting fractions.
    QCOMPARE(page()->stamps().first().fractions, QPointF(0.4, 0.4));

    // 128 is 0.1 of 1280 and -72 is -0.1 of 720, so the fractions go from (0.4, 0.4) to (0.5,
    // 0.3).
    m_editor->dragStamp(stamp, QPoint(5, 5), QPoint(128, -72));
    QCOMPARE(m_editor->inArea(stamp), QPoint(512 + 128, 288 - 72));
    QCOMPARE(page()->stamps().first().fractions, QPointF(0.5, 0.3));
    // Moving a stamp chooses no tool.
    QCOMPARE(page()->tool(), EditorTool::none);
}

void TestPdfEditorPage::labelsAndStampsLieAboveTheDrawingLayer_data()
{
    QTest::addColumn<EditorTool>("tool");
    QTest::addColumn<bool>("stampFirst");
    QTest::newRow("pen, label added first") << EditorTool::draw << false;
    QTest::newRow("pen, stamp added first") << EditorTool::draw << true;
    QTest::newRow("highlighter, label added first") << EditorTool::highlight << false;
    QTest::newRow("highlighter, stamp added first") << EditorTool::highlight << true;
}

void TestPdfEditorPage::labelsAndStampsLieAboveTheDrawingLayer()
{
    // Pressed through the window, as a user presses: the item under the pointer takes the press,
    // so with a drawing tool chosen a label and a stamp are dragged, not drawn over.
    QFETCH(EditorTool, tool);
    QFETCH(bool, stampFirst);
    choose(tool);
    if (stampFirst)
        addStamp(m_png);
    choose(EditorTool::text);
    m_editor->addLabel(QStringLiteral("Aprovado"));
    if (!stampFirst)
        addStamp(m_png);
    choose(tool);
    QVERIFY(layer()->isVisible());
    auto *label = m_editor->labelViews().first();
    QWidget *stamp = m_editor->stampViews().first();
    // The stamp moves to (212, 388), and at 120 × 60 it ends left of the label at (640, 360).
    m_editor->dragStamp(stamp, QPoint(5, 5), QPoint(-300, 100)); // apart from the label

    // Events go to the window, so Qt delivers each press to whichever widget lies under the point.
    QWindow *window = m_editor->window().app()->windowHandle();
    QWidget *top = m_editor->window().app();
    auto drag = [&](QWidget *item, QPoint delta) {
        // A point 6 px inside the item, in the top-level widget's coordinates.
        const QPoint from = item->mapTo(top, QPoint(6, 6));
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(window, from + delta * i / 4);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + delta);
    };
    const QPoint labelBefore = m_editor->inArea(label);
    const QPoint stampBefore = m_editor->inArea(stamp);
    drag(label, QPoint(40, 30));
    drag(stamp, QPoint(-20, 50));
    // Neither gesture started a stroke or a highlight on the layer below.
    QVERIFY(page()->strokes().isEmpty() && page()->highlights().isEmpty());
    QVERIFY(page()->currentStroke().isEmpty() && page()->currentHighlight().isEmpty());
    QCOMPARE(m_editor->inArea(label), labelBefore + QPoint(40, 30));
    QCOMPARE(m_editor->inArea(stamp), stampBefore + QPoint(-20, 50));
}

void TestPdfEditorPage::fractionsOutsideThePageAreKeptAndSaved()
{
    choose(EditorTool::text);
    m_editor->addLabel(QStringLiteral("Fora"));
    addStamp(m_png);
    // The label below the window, still over the tall page 1; the stamp partly over its corner.
    m_editor->dragLabel(m_editor->labelViews().first(), QPoint(4, 4), QPoint(-300, 400));
    // The stamp moves from (512, 288) to (-88, -32), above and left of the area, so both fractions
    // are negative.
    m_editor->dragStamp(m_editor->stampViews().first(), QPoint(4, 4), QPoint(-600, -320));
    const QPointF label = page()->labels().first().fractions;
    const QPointF stamp = page()->stamps().first().fractions;
    QVERIFY(label.y() > 1);
    QVERIFY(stamp.x() < 0 && stamp.y() < 0);
    QCOMPARE(m_editor->inArea(m_editor->labelViews().first()), QPoint(340, 760));
    QCOMPARE(m_editor->inArea(m_editor->stampViews().first()), QPoint(-88, -32));

    // The save still succeeds with these positions.
    QCoro::waitFor(page()->saveEditedPdf());
    QCOMPARE(m_home->pdfs().size(), 1);
    QCOMPARE(m_share->calls.size(), 1);
    // Saving neither clamps nor changes the stored fractions.
    QCOMPARE(page()->labels().first().fractions, label);
    QCOMPARE(page()->stamps().first().fractions, stamp);
}

void TestPdfEditorPage::resizeMovesLabelsAndStampsButNotMarks()
{
    choose(EditorTool::text);
    m_editor->addLabel(QStringLiteral("Aprovado"));
    addStamp(m_png);
    choose(EditorTool::draw);
    drawOn({{100, 100}, {300, 120}});
    const QSize labelSize = m_editor->labelViews().first()->size();

    // The window is resized to a new shape, with a different ratio from 1280 × 720.
    m_editor->window().app()->resize(1000, 900);
    QTRY_COMPARE(page()->size(), QSize(1000, 900));
    // Positions follow the fractions: 0.5 of 1000 × 900 is (500, 450), and 0.4 of it is (400,
    // 360).
    QCOMPARE(m_editor->inArea(m_editor->labelViews().first()), QPoint(500, 450));
    QCOMPARE(m_editor->inArea(m_editor->stampViews().first()), QPoint(400, 360));
    // Sizes do not scale with the window.
    QCOMPARE(m_editor->labelViews().first()->size(), labelSize);
    QCOMPARE(m_editor->stampViews().first()->size(), QSize(120, 60));
    QCOMPARE(page()->labels().first().fractions, QPointF(0.5, 0.5));
    // Strokes stay in pixels and do not move.
    QCOMPARE(page()->strokes(), (QList<QList<QPointF>>{{QPointF(100, 100), QPointF(300, 120)}}));
    QCOMPARE(layer()->geometry(), page()->editingArea()->rect());
    // (200, 110) is the middle of the stroke from (100, 100) to (300, 120), so it is still painted
    // in the same place.
    QCOMPARE(QColor(layer()->grab().toImage().pixel(200, 110)).red(), 0xF4);
}

void TestPdfEditorPage::nothingToSave()
{
    choose(EditorTool::draw);
    drawOn({{100, 100}, {300, 120}});
    choose(EditorTool::highlight);
    drawOn({{100, 200}, {300, 220}});
    // Pen and highlighter marks alone give the nothing-to-save message; no file is written and
    // nothing is shared.
    QCoro::waitFor(page()->saveEditedPdf());
    QCOMPARE(m_editor->window().snackBars(), QStringList{QStringLiteral("Nada para salvar ainda")});
    QVERIFY(m_home->pdfs().isEmpty());
    QVERIFY(m_share->calls.isEmpty());
}

void TestPdfEditorPage::saveSharesTheNewFile()
{
    choose(EditorTool::text);
    m_editor->addLabel(QStringLiteral("Aprovado"));
    QCoro::waitFor(page()->saveEditedPdf());
    const QStringList written = m_home->pdfs();
    QCOMPARE(written.size(), 1);
    // The saved file is named with this prefix inside the documents folder.
    QVERIFY(written.first().startsWith(QStringLiteral("VelmorinPDF_editado_")));
    QCOMPARE(m_share->calls.size(), 1);
    // The share sheet gets the full path of the new file.
    QCOMPARE(m_share->calls[0].paths, QStringList{m_home->documents() + QLatin1Char('/') + written.first()});
    QCOMPARE(m_share->calls[0].text, QStringLiteral("PDF editado pelo VelmorinPDF"));
    // The success message is already shown when sharing starts.
    QCOMPARE(m_share->calls[0].snackBarsBefore, QStringList{QStringLiteral("PDF salvo com sucesso!")});
    QCOMPARE(m_editor->window().snackBars(), QStringList{QStringLiteral("PDF salvo com sucesso!")});
    QPdfDocument result;
    QCOMPARE(result.load(m_share->calls[0].paths.first()), QPdfDocument::Error::None);
    // The written PDF has the source's two pages.
    QCOMPARE(result.pageCount(), 2);
    // Saving keeps the edits on screen.
    QCOMPARE(page()->labels().size(), 1);
}

void TestPdfEditorPage::twoSavesGiveTwoFiles()
{
    choose(EditorTool::text);
    m_editor->addLabel(QStringLiteral("Primeiro"));
    addStamp(m_png);
    // The first save is started but not awaited.
    auto first = page()->saveEditedPdf();
    // Edits after the start do not reach the running save.
    m_editor->addLabel(QStringLiteral("Segundo"));
    auto second = page()->saveEditedPdf();
    // Both saves are awaited; each writes and shares its own file.
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));

    QCOMPARE(m_home->pdfs().size(), 2);
    QCOMPARE(m_share->calls.size(), 2);
    QVERIFY(m_share->calls[0].paths != m_share->calls[1].paths);
    QStringList texts;
    for (const auto &call : m_share->calls) {
        QPdfDocument result;
        QCOMPARE(result.load(call.paths.first()), QPdfDocument::Error::None);
        // Text of page 0 of each saved file, with its spacing simplified.
        texts.append(result.getAllText(0).text().simplified());
    }
    // Sorting gives a fixed order whichever save finished first; the checks expect the copy
    // without Segundo first.
    texts.sort();
    QVERIFY2(texts[0].contains(QStringLiteral("Primeiro")) && !texts[0].contains(QStringLiteral("Segundo")),
             qPrintable(texts[0]));
    QVERIFY2(texts[1].contains(QStringLiteral("Primeiro")) && texts[1].contains(QStringLiteral("Segundo")),
             qPrintable(texts[1]));
}

void TestPdfEditorPage::failingShareShowsBothMessages()
{
    // Every share call fails; the fake's failure carries the text checked below.
    m_share->behaviour = test_support::FakeShareSheet::Behaviour::Fail;
    addStamp(m_png);
    QCoro::waitFor(page()->saveEditedPdf());
    // The file is written before sharing, so it stays even though the share fails.
    QCOMPARE(m_home->pdfs().size(), 1);
    const QStringList shown = m_editor->window().snackBars();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], QStringLiteral("PDF salvo com sucesso!"));
    QVERIFY2(shown[1].startsWith(QStringLiteral("Erro ao salvar: ")) && shown[1].contains(QStringLiteral("Falha simulada")),
             qPrintable(shown[1]));
    // The edits survive the failed share.
    QCOMPARE(page()->stamps().size(), 1);
}

void TestPdfEditorPage::unreadableImageIsReported()
{
    const QString gone = fixture::writeSolidPng(m_home->path() + QStringLiteral("/some.png"), {20, 20}, Qt::red);
    addStamp(gone);
    // The picture is removed after its stamp was added, so only the save finds it missing.
    QVERIFY(QFile::remove(gone));
    QCoro::waitFor(page()->saveEditedPdf());
    const QStringList shown = m_editor->window().snackBars();
    QCOMPARE(shown.size(), 1);
    // The message names the missing file.
    QVERIFY2(shown[0].startsWith(QStringLiteral("Erro ao salvar: ")) && shown[0].contains(QStringLiteral("some.png")),
             qPrintable(shown[0]));
    QVERIFY(m_home->pdfs().isEmpty());
    QVERIFY(m_share->calls.isEmpty());
    // The stamp stays in place after the failed save.
    QCOMPARE(page()->stamps().size(), 1);
}

void TestPdfEditorPage::failedReadIsReported()
{
    // A file that opens but whose reading fails at once (reading this process's memory from its
    // start gives an input/output error): the error is reported, not the bytes read before it.
    const QString mem = QStringLiteral("/proc/self/mem");
    QFile probe(mem);
    QVERIFY(probe.open(QIODevice::ReadOnly));
    // Reads from offset 0 of the process's memory.
    probe.readAll();
    // Confirms this system gives a read error before the test relies on it.
    QCOMPARE(probe.error(), QFileDevice::ReadError);
    addStamp(mem);
    QCoro::waitFor(page()->saveEditedPdf());
    const QStringList shown = m_editor->window().snackBars();
    // The message carries only the file's name, mem, and the same error text that QFile reported
    // to the probe.
    QCOMPARE(shown, QStringList{u"Erro ao salvar: não foi possível ler a imagem mem ("_s + probe.errorString() + u")"_s});
    QVERIFY(m_home->pdfs().isEmpty());
    QVERIFY(m_share->calls.isEmpty());
}

void TestPdfEditorPage::outOfMemoryWhileReadingIsReported()
{
    // Skipped where no address-space limit can be set.
    if (!testsupport::AddressSpaceLimit::available())
        QSKIP("no address-space limit under AddressSanitizer");
    // A sparse file of 2 GB: reading it whole needs more memory than the process may map. It starts
    // as a PNG too large to be shown, so adding it reads no more than its header.
    const QString big = m_home->path() + QStringLiteral("/grande.png");
    {
        QFile file(big);
        // Header first, then resize to qint64(2) << 30 = 2 147 483 648 bytes; the part after the
        // header is a hole that takes no disk space.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pngHeaderOnly({20000, 15000})) > 0
                && file.resize(qint64(2) << 30));
    }
    addStamp(big);
    {
        // 800 << 20 = 838 860 800 bytes of address space, in force only while saving; the scope
        // ends before the checks.
        testsupport::AddressSpaceLimit limit(qint64(800) << 20);
        QCoro::waitFor(page()->saveEditedPdf());
    }
    // Removed before the checks, so the file is gone whether or not they pass.
    QFile::remove(big);
    QCOMPARE(m_editor->window().snackBars(),
             QStringList{u"Erro ao salvar: "_s + pdf::PdfError::outOfMemory().message()});
    QVERIFY(m_home->pdfs().isEmpty());
    QVERIFY(m_share->calls.isEmpty());
}

void TestPdfEditorPage::failingStampingIsReported()
{
    // A file that is not a picture decodes to nothing on screen and fails the stamping.
    const QString text = fixture::writeFile(m_home->path() + QStringLiteral("/nota.png"), "not a picture");
    addStamp(text);
    // A file that is not a picture still gets a stamp view.
    QCOMPARE(m_editor->stampViews().size(), 1);
    QCoro::waitFor(page()->saveEditedPdf());
    const QStringList shown = m_editor->window().snackBars();
    QCOMPARE(shown.size(), 1);
    // The message continues with the stamping layer's own error text.
    QVERIFY2(shown[0].startsWith(QStringLiteral("Erro ao salvar: Invalid/Unsupported image stream")), qPrintable(shown[0]));
    QVERIFY(m_home->pdfs().isEmpty());
    QVERIFY(m_share->calls.isEmpty());
}

void TestPdfEditorPage::closingWhileSavingKeepsTheFileAndShowsNothing()
{
    // The stamp's file becomes a named pipe after it was added: the save's reading of it waits for
    // the test to feed it, so the screen can be closed at a moment when the save is known to run.
    const QString stampFile = m_home->path() + QStringLiteral("/pipe.png");
    // A real PNG is written first; its bytes are kept to feed the pipe later.
    QVERIFY(!fixture::writeSolidPng(stampFile, {20, 20}, Qt::green).isEmpty());
    QFile png(stampFile);
    QVERIFY(png.open(QIODevice::ReadOnly));
    const QByteArray bytes = png.readAll();
    png.close();
    // The stamp is added while the path is an ordinary file.
    addStamp(stampFile);
    QVERIFY(QFile::remove(stampFile));
    // The path becomes a FIFO under the same name, readable and writable by the owner alone.
    QCOMPARE(::mkfifo(QFile::encodeName(stampFile).constData(), 0600), 0);
    std::atomic<bool> readerSeen{false};
    std::atomic<bool> release{false};
    // Opening a FIFO for writing blocks until a reader opens it, so this thread learns the moment
    // the save starts reading.
    std::thread feeder([&] {
        QFile pipe(stampFile);
        if (!pipe.open(QIODevice::WriteOnly)) // waits for the reader
            return;
        // Tells the test thread that the save is now waiting on the pipe.
        readerSeen = true;
        // Holds the bytes back until the window has been closed.
        while (!release)
            std::this_thread::yield();
        pipe.write(bytes);
        pipe.close();
    });

    // The save starts and is left running.
    auto saving = page()->saveEditedPdf();
    // The event loop runs until the save has opened the pipe.
    QTRY_VERIFY(readerSeen.load());
    // The screen closes while the save is known to be blocked on its read.
    m_editor->window().close();
    // Only now does the feeder write, so the save can finish after the close.
    release = true;
    QCoro::waitFor(std::move(saving));
    // The feeder is done once the save has read its bytes.
    feeder.join();
    // The file is still written after the screen has closed.
    QTRY_COMPARE(m_home->pdfs().size(), 1);
    // A save finished after the close shares nothing and shows no message.
    QVERIFY(m_share->calls.isEmpty());
    QVERIFY(m_editor->window().snackBars().isEmpty());
    // Removes the FIFO from the kept home folder.
    QFile::remove(stampFile);
}

// Creates the application object and runs each private slot as a test, with init and cleanup
// around each.
QTEST_MAIN(TestPdfEditorPage)
#include "test_pdf_editor_page.moc"
