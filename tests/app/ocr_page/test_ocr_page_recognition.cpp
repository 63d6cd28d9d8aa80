// The text recognition screen with its real parts: the Latin script recogniser it makes itself and
// the rendering plugin, on the OCR corpus. The recognised text is compared with the ground truth and
// with Tesseract's own command line on the same image and model.
#include "app/ocr_page.h"

#include "character_error_rate.h"
#include "ocr_screen_fixture.h"
#include "tests/support/ocr_test_images.h"

#include "platform/toolkit/button.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace ocr_test;
using velmorin::app::OcrPage;
using velmorin::toolkit::Button;

namespace {

// Returns an empty string when the file cannot be opened, so a missing ground-truth file does not
// fail here but only in the error-rate check that follows.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// True only if the program started, ended within two minutes (120000 ms), exited normally and
// returned 0; a program that is missing, crashes or runs too long gives false.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class TestOcrPageRecognition : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init for every test row and destroyed in cleanup, so each row starts with a new
    // screen and with empty picker, dialog and renderer records.
    std::unique_ptr<ScreenFixture> m_f;
    // Points at the screen held by the fixture; set to null whenever the fixture is reset or the
    // screen is popped, so no test reaches a deleted page through it.
    OcrPage *m_page = nullptr;
    QTemporaryDir m_dir;

    // Looks the button up by object name among the page's children; gives null when no child has
    // that name.
    Button *button(const char *name) const { return m_page->findChild<Button *>(QLatin1String(name)); }

    // Clicks a button and waits out one whole recognition: first up to 10 s for the busy state to
    // appear, so an idle state from before the click is not taken for the end, then up to 300 s
    // for it to go, and returns the text the screen shows.
    QString run(const char *name)
    {
        QTest::mouseClick(button(name), Qt::LeftButton);
        // The QTRY macros return nothing on failure, which cannot compile in a function that
        // returns QString, so each one sits in an immediately called lambda; a failure is still
        // recorded, but run then goes on and returns whatever text is shown.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_page->isBusy(), 10000); }();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!m_page->isBusy(), 300000); }();
        return m_page->resultText();
    }

private slots:
    // A QSKIP in initTestCase skips every test of the class; the comparisons and PDF fixtures
    // below depend on these tools.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (const QString &tool : {u"img2pdf"_s, u"pdftoppm"_s, u"tesseract"_s}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                QSKIP(qPrintable(tool + u" is not installed (scripts/install-deps.sh)"_s));
        }
    }

    void init()
    {
        m_f = std::make_unique<ScreenFixture>();
        m_page = m_f->open(new OcrPage);
        QVERIFY(QTest::qWaitForWindowExposed(&m_f->app));
    }

    // Destroying the fixture closes the screen first; only after that must no page image file be
    // left behind by the row.
    void cleanup()
    {
        m_f.reset();
        m_page = nullptr;
        QVERIFY(pageImagesLeft().isEmpty());
    }

    void galleryImage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("phototest") << u"phototest"_s;
        QTest::newRow("eurotext") << u"eurotext"_s;
    }

    // The picker answers with the corpus image. The screen's text must equal Tesseract's
    // command-line output exactly and stay under a 2% character error rate against the ground
    // truth; the command line's own rate is logged beside it.
    void galleryImage()
    {
        QFETCH(QString, name);
        const QString image = testdata(u"ocr/"_s + name + u".tif"_s);
        m_f->picker.answer(image);
        const QString result = run("galleryButton");
        QVERIFY2(!result.startsWith(u"Erro: "_s), qPrintable(result));

        const QString cli = velmorin::tests::tesseractCommandLine(image);
        QVERIFY(!cli.isNull());
        // The same engine and model: the text as Tesseract's command line prints it, untrimmed.
        QCOMPARE(result, cli);
        const QString truth = readText(testdata(u"ocr/"_s + name + u".txt"_s));
        const double ours = velmorin::tests::characterErrorRate(result, truth);
        qInfo("CER %s.tif through the screen: %.4f (tesseract command line %.4f)", qPrintable(name), ours,
              velmorin::tests::characterErrorRate(cli, truth));
        QVERIFY(ours < 0.02);
    }

    void turnedPhoto_data()
    {
        QTest::addColumn<bool>("camera");
        QTest::addColumn<int>("orientation");
        // EXIF orientations 6 and 8 are the two quarter turns; the gallery row goes through the
        // file picker, the camera rows through the camera path.
        QTest::newRow("gallery, shown turned clockwise (6)") << false << 6;
        QTest::newRow("camera, shown turned clockwise (6)") << true << 6;
        QTest::newRow("camera, shown turned counter-clockwise (8)") << true << 8;
    }

    void turnedPhoto()
    {
        // The pixels are stored turned and the EXIF orientation shows them upright, as the
        // images-to-PDF screen places them: the text is read upright.
        QFETCH(bool, camera);
        QFETCH(int, orientation);
        // Each orientation gets its own file in the test's temporary directory, built from the
        // corpus TIFF.
        const QString photo = m_dir.filePath(u"eurotext_%1.jpg"_s.arg(orientation));
        QVERIFY(velmorin::tests::writeTurnedJpeg(testdata(u"ocr/eurotext.tif"_s), orientation, photo));
        if (camera)
            m_f->picker.cameraPhoto = photo;
        else
            m_f->picker.answer(photo);
        const QString result = run(camera ? "cameraButton" : "galleryButton");
        QVERIFY2(!result.startsWith(u"Erro: "_s), qPrintable(result));
        const double rate = velmorin::tests::characterErrorRate(result, readText(testdata(u"ocr/eurotext.txt"_s)));
        QVERIFY2(rate < 0.02, qPrintable(u"character error rate %1:\n%2"_s.arg(rate).arg(result)));
        if (camera) {
            // The camera's photo is gone once its text has been read.
            QCOMPARE(m_f->picker.photos.size(), 1);
            QVERIFY(!QFileInfo::exists(m_f->picker.photos.first()));
        }
    }

    // The image is 30000 × 30000 = 900 million pixels, nine times the 100 million limit quoted in
    // the expected message.
    void imageTooLarge()
    {
        // Refused from the file's header, before anything is decoded; the refusal is the result.
        const QString image = m_dir.filePath(u"blank_30000.png"_s);
        QVERIFY(velmorin::tests::writeBlankPng(image, QSize(30000, 30000)));
        m_f->picker.answer(image);
        // The refusal is quick enough that the busy state may be over before it could be seen.
        QTest::mouseClick(button("galleryButton"), Qt::LeftButton);
        // Waiting for a non-empty result together with the idle state works whether or not the
        // busy state was ever observed.
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->resultText().isEmpty() && !m_page->isBusy(), 300000);
        const QString result = m_page->resultText();
        // The large file is removed at once because m_dir lives as long as the test object and
        // would otherwise keep it for the following tests.
        QVERIFY(QFile::remove(image));
        QCOMPARE(result, u"Erro: A imagem é grande demais para o reconhecimento de texto: 30000 × 30000 pixels (o limite "
                         u"é 100 milhões de pixels)."_s);
    }

    // img2pdf wraps the TIFF in a one-page PDF. A single page must come back without a page
    // header, and the screen's error rate may exceed that of pdftoppm plus tesseract at the same
    // 144 pixels per inch by at most 0.01.
    void pdfPage()
    {
        const QString pdf = m_dir.filePath(u"phototest.pdf"_s);
        QVERIFY(runTool(u"img2pdf"_s, {testdata(u"ocr/phototest.tif"_s), u"-o"_s, pdf}));
        m_f->dialog.answers << QStringList{pdf};
        const QString result = run("pdfButton");
        QVERIFY2(!result.startsWith(u"Erro: "_s), qPrintable(result));
        QVERIFY(!result.startsWith(u"--- Página"_s));

        const QString prefix = m_dir.filePath(u"phototest-page"_s);
        QVERIFY(runTool(u"pdftoppm"_s, {u"-r"_s, u"144"_s, u"-png"_s, u"-singlefile"_s, pdf, prefix}));
        const QString cli = velmorin::tests::tesseractCommandLine(prefix + u".png"_s);
        QVERIFY(!cli.isNull());
        const QString truth = readText(testdata(u"ocr/phototest.txt"_s));
        const double ours = velmorin::tests::characterErrorRate(result, truth);
        const double theirs = velmorin::tests::characterErrorRate(cli, truth);
        qInfo("CER phototest.pdf at 144 ppi through the screen: %.4f (pdftoppm + tesseract %.4f)", ours, theirs);
        QVERIFY2(ours <= theirs + 0.01, qPrintable(u"screen %1 vs command line %2"_s.arg(ours).arg(theirs)));
        // The renderer's last recorded call is close, so the document is released once the run
        // ends.
        QCOMPARE(m_f->renderer.calls.last(), u"close"_s);
    }

    // Three copies of the same page keep the screen busy long enough to close it in the middle of
    // a run.
    void closingWhileAPageIsRecognised()
    {
        const QString pdf = m_dir.filePath(u"three.pdf"_s);
        const QString page = testdata(u"ocr/phototest.tif"_s);
        QVERIFY(runTool(u"img2pdf"_s, {page, page, page, u"-o"_s, pdf}));
        m_f->dialog.answers << QStringList{pdf};
        QTest::mouseClick(button("pdfButton"), Qt::LeftButton);
        // Page 1's image exists exactly while it is being recognised.
        QTRY_VERIFY_WITH_TIMEOUT(!pageImagesLeft().isEmpty(), 60000);
        // The guarded pointer turns null when the screen is deleted, which the wait below depends
        // on; m_page is cleared so that cleanup never touches the popped screen.
        QPointer<OcrPage> screen(m_page);
        QVERIFY(m_page->pop());
        m_page = nullptr;

        // After the pop the run must still close the document, the screen must be deleted, and
        // page 1's image must be removed.
        QTRY_VERIFY_WITH_TIMEOUT(m_f->renderer.documentClosedLast(), 120000);
        QTRY_VERIFY(!screen);
        // No size request for page 2 shows that the run stopped after the page it was on instead
        // of moving to the next one.
        QVERIFY(!m_f->renderer.calls.contains(u"pageSize:2"_s));
        QTRY_VERIFY(pageImagesLeft().isEmpty());
    }
};

VELMORIN_OCR_SCREEN_TEST_MAIN(TestOcrPageRecognition)
#include "test_ocr_page_recognition.moc"
