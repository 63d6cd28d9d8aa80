// The images-to-PDF screen through its widgets, with a fake picker and a fake share sheet: the list
// that only grows, a run per press over the list as it stood, the result's name, the snack bar
// before the share sheet, and runs that fail or end after the screen was closed showing nothing.

#include "screen_fixture.h"

#include "app/convert_images_page.h"
#include "app/pdf_tools.h"
#include "platform/pdf/pdf_error.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/list_tile.h"
#include "platform/toolkit/top_bar.h"

#include <QCoroTask>

#include <QLabel>
#include <QPainter>
#include <QRegularExpression>

using namespace velmorin;
using app::ConvertImagesPage;

namespace {

// Wraps a run so the test can poll done while the event loop turns. failed is set only for a
// PdfError. Any other exception ends the coroutine before done is set, so QTRY_VERIFY(done) then
// times out.
QCoro::Task<> expectPdfError(QCoro::Task<> task, bool *failed, bool *done)
{
    try {
        co_await std::move(task);
    } catch (const pdf::PdfError &) {
        *failed = true;
    }
    *done = true;
}

} // namespace

class TestConvertImagesPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void freshScreen();
    void fileNameOf_data();
    void fileNameOf();
    void cancelledPickChangesNothing();
    void emptyListDoesNothing();
    void picksAppendInOrder();
    void sameImageTwiceGivesTwoPages();
    void snackBarThenShareSheet();
    void twoRunsGiveTwoFiles();
    void listIsTakenAtThePress();
    void unreadableImageGivesNothing_data();
    void unreadableImageGivesNothing();
    void failingShareShowsNothingMore();
    void closedBeforeTheWriteKeepsTheFile();
    void thumbnailsAreUprightAndFiftyWide_data();
    void thumbnailsAreUprightAndFiftyWide();

private:
    QStringList rowTitles() const;
    void clickGenerate() const;
    qint64 pagesOf(const QString &path) const;

    // Made once in initTestCase, so HOME points at one temporary folder for the whole case. init
    // only empties its Documents folder.
    std::unique_ptr<fixture::PrivateHome> m_home;
    std::unique_ptr<test_support::FakeImagePicker> m_picker;
    std::unique_ptr<test_support::FakeShareSheet> m_share;
    std::unique_ptr<fixture::ScreenWindow> m_window;
    // A QPointer because closing the window can destroy the page. closedBeforeTheWriteKeepsTheFile
    // checks it for null.
    QPointer<ConvertImagesPage> m_page;
    // A 100 by 50 red image, one page per pick.
    QString m_red;
    // A large 1000 by 3000 portrait image.
    QString m_blue;
    // Text saved under a .jpg name, which no image reader can decode.
    QString m_garbage;
};

void TestConvertImagesPage::initTestCase()
{
    m_home = std::make_unique<fixture::PrivateHome>();
    QImage red(100, 50, QImage::Format_RGB32);
    red.fill(Qt::red);
    m_red = m_home->path() + QStringLiteral("/red.png");
    QVERIFY(red.save(m_red));
    QImage blue(1000, 3000, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    m_blue = m_home->path() + QStringLiteral("/blue.png");
    QVERIFY(blue.save(m_blue));
    // writeFile returns an empty string when the file cannot be written. The next check catches
    // that.
    m_garbage = fixture::writeFile(m_home->path() + QStringLiteral("/broken.jpg"), "not an image at all");
    QVERIFY(!m_garbage.isEmpty());
}

void TestConvertImagesPage::init()
{
    // Each test starts with an empty Documents folder, so pdfs() lists only the files this test
    // made.
    m_home->clearDocuments();
    m_picker = std::make_unique<test_support::FakeImagePicker>();
    m_share = std::make_unique<test_support::FakeShareSheet>();
    // A new page in a new window for every test, pushed above a home page the way the home screen
    // opens it.
    m_page = new ConvertImagesPage;
    m_window = std::make_unique<fixture::ScreenWindow>(m_page);
    // Lets the fake share sheet record the snack bars already shown when it was called.
    // snackBarThenShareSheet uses this to check the order.
    m_share->snackBars = [this] { return m_window->snackBars(); };
}

void TestConvertImagesPage::cleanup()
{
    m_window.reset();
    m_share.reset();
    m_picker.reset();
}

QStringList TestConvertImagesPage::rowTitles() const
{
    QStringList titles;
    // Rows are found by the object name imageRow, one per picked image, duplicates included.
    const auto rows = m_page->findChildren<toolkit::ListTile *>(QStringLiteral("imageRow"));
    for (const toolkit::ListTile *row : rows)
        titles << row->title();
    return titles;
}

void TestConvertImagesPage::clickGenerate() const
{
    auto *button = m_page->findChild<toolkit::Button *>(QStringLiteral("generatePdfButton"));
    QVERIFY(button);
    // A disabled button would ignore the click. The test fails here instead of waiting for a run
    // that never starts.
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

qint64 TestConvertImagesPage::pagesOf(const QString &path) const
{
    // Blocks until the page count of the written PDF is read.
    return QCoro::waitFor(app::PdfTools::pageCount(path));
}

void TestConvertImagesPage::freshScreen()
{
    auto *bar = qobject_cast<toolkit::TopBar *>(m_page->topBar());
    QVERIFY(bar);
    QVERIFY(m_page->topBar()->findChild<QLabel *>() != nullptr);
    bool titled = false;
    // The title may sit in any label of the top bar, so every label there is checked.
    for (const QLabel *label : m_page->topBar()->findChildren<QLabel *>())
        titled = titled || label->text() == QStringLiteral("Converter Imagens em PDF");
    QVERIFY(titled);
    auto *pick = m_page->findChild<toolkit::Button *>(QStringLiteral("pickImagesButton"));
    auto *generate = m_page->findChild<toolkit::Button *>(QStringLiteral("generatePdfButton"));
    QVERIFY(pick && generate);
    QCOMPARE(pick->text(), QStringLiteral("Selecionar Imagens"));
    QCOMPARE(generate->text(), QStringLiteral("Gerar PDF"));
    QVERIFY(pick->isEnabled() && generate->isEnabled());
    QVERIFY(rowTitles().isEmpty());
    // An empty list shows no text.
    for (const QLabel *label : m_page->body()->findChildren<QLabel *>())
        QVERIFY2(!label->isVisible() || label->text().isEmpty() || label->text() == QStringLiteral("Selecionar Imagens")
                     || label->text() == QStringLiteral("Gerar PDF"),
                 qPrintable(label->text()));
}

void TestConvertImagesPage::fileNameOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // Both slash kinds split the path on any platform, and blanks inside the name are kept as they
    // are.
    QTest::newRow("backslashes") << QStringLiteral("C:\\Users\\ana\\Fotos\\praia.jpg") << QStringLiteral("praia.jpg");
    QTest::newRow("slashes") << QStringLiteral("/home/ana/Fotos/praia.jpg") << QStringLiteral("praia.jpg");
    QTest::newRow("mixed") << QStringLiteral("C:/Fotos\\2024/praia.jpg") << QStringLiteral("praia.jpg");
    QTest::newRow("bare name") << QStringLiteral("praia.jpg") << QStringLiteral("praia.jpg");
    QTest::newRow("blanks kept") << QStringLiteral("/tmp/minha foto .png") << QStringLiteral("minha foto .png");
}

void TestConvertImagesPage::fileNameOf()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(ConvertImagesPage::fileNameOf(path), name);
}

void TestConvertImagesPage::cancelledPickChangesNothing()
{
    // No answers are queued, so the fake picker gives nothing back, and the page treats that as a
    // cancelled pick.
    QCoro::waitFor(m_page->pickImages());
    QCOMPARE(m_picker->callCount(), 1);
    // The page asks the picker for several images at once.
    QVERIFY(m_picker->lastWasMultiple());
    QVERIFY(m_page->pickedImages().isEmpty());
    QVERIFY(rowTitles().isEmpty());
}

void TestConvertImagesPage::emptyListDoesNothing()
{
    clickGenerate();
    // Both the click and a direct call run over an empty list. Neither writes a file, shows a
    // snack bar or opens the share sheet.
    QCoro::waitFor(m_page->generatePdf());
    QVERIFY(m_home->pdfs().isEmpty());
    QVERIFY(m_window->snackBars().isEmpty());
    QVERIFY(m_share->calls.isEmpty());
}

void TestConvertImagesPage::picksAppendInOrder()
{
    const QString a = fixture::testdata(QStringLiteral("images/pngsuite-basn0g08-gray8.png"));
    const QString b = fixture::testdata(QStringLiteral("images/pillow-hopper.gif"));
    const QString c = fixture::testdata(QStringLiteral("images/exif-landscape-3.jpg"));
    const QString d = fixture::testdata(QStringLiteral("images/libwebp-test.webp"));
    const QString e = fixture::testdata(QStringLiteral("images/pillow-hopper.tif"));
    // Each answer feeds one pick, first two files and then three, in five different formats.
    m_picker->answers = {{a, b}, {c, d, e}};
    QTest::mouseClick(m_page->findChild<toolkit::Button *>(QStringLiteral("pickImagesButton")), Qt::LeftButton);
    // QTRY_ because the click starts the pick without waiting for it to finish.
    QTRY_COMPARE(rowTitles().size(), 2);
    QTest::mouseClick(m_page->findChild<toolkit::Button *>(QStringLiteral("pickImagesButton")), Qt::LeftButton);
    QTRY_COMPARE(rowTitles().size(), 5);
    // Rows show the bare file names in pick order, across both picks.
    QCOMPARE(rowTitles(), (QStringList{QStringLiteral("pngsuite-basn0g08-gray8.png"), QStringLiteral("pillow-hopper.gif"),
                                       QStringLiteral("exif-landscape-3.jpg"), QStringLiteral("libwebp-test.webp"),
                                       QStringLiteral("pillow-hopper.tif")}));
    QCOMPARE(m_page->pickedImages().size(), 5);
    // pickedImages keeps the full path, while the rows show only the name.
    QCOMPARE(m_page->pickedImages()[3].path, d);

    clickGenerate();
    QTRY_COMPARE(m_share->calls.size(), 1);
    QCOMPARE(m_share->calls[0].paths.size(), 1);
    // One share call carries the single generated PDF, whose five pages match the five picks.
    QCOMPARE(pagesOf(m_share->calls[0].paths[0]), 5);
    // The list is kept after a run.
    QCOMPARE(rowTitles().size(), 5);
}

void TestConvertImagesPage::sameImageTwiceGivesTwoPages()
{
    // The same path picked twice is kept twice, not merged.
    m_picker->answers = {{m_red}, {m_red}};
    QCoro::waitFor(m_page->pickImages());
    QCoro::waitFor(m_page->pickImages());
    QCOMPARE(rowTitles(), (QStringList{QStringLiteral("red.png"), QStringLiteral("red.png")}));
    QCoro::waitFor(m_page->generatePdf());
    QCOMPARE(m_share->calls.size(), 1);
    QCOMPARE(pagesOf(m_share->calls[0].paths[0]), 2);
}

void TestConvertImagesPage::snackBarThenShareSheet()
{
    m_picker->answers = {{m_red}};
    QCoro::waitFor(m_page->pickImages());
    QCoro::waitFor(m_page->generatePdf());
    const QStringList files = m_home->pdfs();
    QCOMPARE(files.size(), 1);
    // The name is velmorinpdf_ followed by exactly 13 digits and .pdf, in the Documents folder.
    QVERIFY2(QRegularExpression(QStringLiteral("^velmorinpdf_\\d{13}\\.pdf$")).match(files[0]).hasMatch(),
             qPrintable(files[0]));
    const QString path = QDir(m_home->documents()).filePath(files[0]);
    QCOMPARE(m_window->snackBars(), QStringList{QStringLiteral("PDF gerado: ") + path});
    QCOMPARE(m_share->calls.size(), 1);
    QCOMPARE(m_share->calls[0].paths, QStringList{path});
    QCOMPARE(m_share->calls[0].text, QStringLiteral("PDF gerado pelo VelmorinPDF"));
    // snackBarsBefore shows the snack bar was already up when the share sheet opened.
    QCOMPARE(m_share->calls[0].snackBarsBefore, QStringList{QStringLiteral("PDF gerado: ") + path});
}

void TestConvertImagesPage::twoRunsGiveTwoFiles()
{
    m_picker->answers = {{m_red, m_blue}};
    QCoro::waitFor(m_page->pickImages());
    // No busy state: the second press starts a run beside the first.
    clickGenerate();
    clickGenerate();
    QTRY_COMPARE(m_share->calls.size(), 2);
    QCOMPARE(m_home->pdfs().size(), 2);
    // The two runs write to different paths, and each file holds both images.
    QVERIFY(m_share->calls[0].paths != m_share->calls[1].paths);
    for (const auto &call : std::as_const(m_share->calls))
        QCOMPARE(pagesOf(call.paths[0]), 2);
    // One snack bar per run, and the picked list is unchanged.
    QCOMPARE(m_window->snackBars().size(), 2);
    QCOMPARE(m_page->pickedImages().size(), 2);
}

void TestConvertImagesPage::listIsTakenAtThePress()
{
    m_picker->answers = {{m_red, m_blue}, {m_red}};
    QCoro::waitFor(m_page->pickImages());
    // The run starts here with the two images then listed. The pick made during the run is not in
    // the PDF, but it is in the list afterwards.
    QCoro::Task<> run = m_page->generatePdf();
    QCoro::waitFor(m_page->pickImages()); // picked while the run goes on
    QCoro::waitFor(std::move(run));
    QCOMPARE(m_share->calls.size(), 1);
    QCOMPARE(pagesOf(m_share->calls[0].paths[0]), 2);
    QCOMPARE(m_page->pickedImages().size(), 3);
}

void TestConvertImagesPage::unreadableImageGivesNothing_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("not an image") << QStringLiteral("garbage");
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("a PDF picked as an image") << QStringLiteral("pdf");
}

void TestConvertImagesPage::unreadableImageGivesNothing()
{
    QFETCH(QString, which);
    // garbage is the default. The other two rows replace the path with a missing file or a real
    // PDF.
    QString bad = m_garbage;
    if (which == QStringLiteral("missing"))
        bad = m_home->path() + QStringLiteral("/gone.jpg");
    else if (which == QStringLiteral("pdf"))
        bad = fixture::testdata(QStringLiteral("pdf/valid/pypdf-001-minimal-document.pdf"));
    // A good image comes first, so the failure comes from the bad one and not from an empty list.
    m_picker->answers = {{m_red, bad}};
    QCoro::waitFor(m_page->pickImages());
    QCOMPARE(rowTitles().size(), 2);
    // The failure is logged, never shown.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("make a PDF of the picked images failed")));
    clickGenerate();
    bool failed = false;
    bool done = false;
    // generatePdf rethrows the PdfError to its caller as well as logging it.
    QCoro::Task<> run = expectPdfError(m_page->generatePdf(), &failed, &done);
    QTRY_VERIFY(done);
    QVERIFY(failed);
    QVERIFY(m_home->pdfs().isEmpty());
    QVERIFY(m_window->snackBars().isEmpty());
    QVERIFY(m_share->calls.isEmpty());
    // After the failure the list is kept and the screen is still shown.
    QCOMPARE(rowTitles().size(), 2);
    QVERIFY(m_page->isStillShown());
}

void TestConvertImagesPage::failingShareShowsNothingMore()
{
    // The fake share sheet fails with this code, after the PDF is written and the snack bar shown.
    m_share->failCode = QStringLiteral("share-failed");
    m_picker->answers = {{m_red}};
    QCoro::waitFor(m_page->pickImages());
    // The failed share is logged with the same message as a failed conversion.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("make a PDF of the picked images failed")));
    clickGenerate();
    QTRY_COMPARE(m_share->calls.size(), 1);
    QCOMPARE(m_home->pdfs().size(), 1);
    QTRY_COMPARE(m_window->snackBars().size(), 1);
    QVERIFY(m_window->snackBars()[0].startsWith(QStringLiteral("PDF gerado: ")));
    // The failed share reaches the run a few events after the call was recorded; let it arrive,
    // so its logged failure falls inside this test.
    QTest::qWait(300);
    // The share failure adds no second snack bar.
    QCOMPARE(m_window->snackBars().size(), 1);
}

void TestConvertImagesPage::closedBeforeTheWriteKeepsTheFile()
{
    m_picker->answers = {{m_blue}};
    QCoro::waitFor(m_page->pickImages());
    QCoro::Task<> run = m_page->generatePdf();
    // Closed right after the run starts, so the page may already be destroyed. The QPointer check
    // covers both cases.
    m_window->close();
    QVERIFY(!m_page || !m_page->isStillShown());
    QCoro::waitFor(std::move(run));
    // The PDF is still written, but nothing is shown or shared for a screen that was closed.
    QCOMPARE(m_home->pdfs().size(), 1);
    QVERIFY(m_window->snackBars().isEmpty());
    QVERIFY(m_share->calls.isEmpty());
}

void TestConvertImagesPage::thumbnailsAreUprightAndFiftyWide_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("landscape");
    // landscape is the shape once the image is upright. The orientation 6 and 8 files are stored
    // turned, so the thumbnail must follow the EXIF orientation to come out right.
    QTest::newRow("landscape, orientation 1") << QStringLiteral("images/exif-landscape-1.jpg") << true;
    QTest::newRow("landscape stored portrait, orientation 6") << QStringLiteral("images/exif-landscape-6.jpg") << true;
    QTest::newRow("portrait stored landscape, orientation 8") << QStringLiteral("images/exif-portrait-8.jpg") << false;
    QTest::newRow("png") << QStringLiteral("images/signature-graya.png") << true;
}

void TestConvertImagesPage::thumbnailsAreUprightAndFiftyWide()
{
    QFETCH(QString, image);
    QFETCH(bool, landscape);
    m_picker->answers = {{fixture::testdata(image)}};
    QCoro::waitFor(m_page->pickImages());
    auto *thumbnail = m_page->findChild<QLabel *>(QStringLiteral("thumbnail"));
    QVERIFY(thumbnail);
    // The thumbnail label is fixed at 50 pixels wide.
    QCOMPARE(thumbnail->width(), 50);
    // QTRY_ because the pixmap arrives after the pick has returned.
    QTRY_VERIFY(!thumbnail->pixmap().isNull());
    const QPixmap pixmap = thumbnail->pixmap();
    QCOMPARE(pixmap.deviceIndependentSize().width(), 50.0);
    // Decoded at the thumbnail's size, not the photo's.
    QVERIFY(pixmap.width() <= 50 * pixmap.devicePixelRatio() + 1);
    // Width greater than height means landscape. This is what catches an ignored EXIF rotation.
    QCOMPARE(pixmap.width() > pixmap.height(), landscape);
}

QTEST_MAIN(TestConvertImagesPage)
#include "test_convert_images_page.moc"
