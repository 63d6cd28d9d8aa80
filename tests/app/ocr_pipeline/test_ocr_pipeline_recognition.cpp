/*
 * End-to-end tests of recognizePdf with the real rendering plugin and TextRecognizer. PDFs are
 * built from the OCR corpus images with img2pdf, and the pipeline's text is scored by character
 * error rate against the ground truth and against pdftoppm plus tesseract at 144 pixels per inch.
 * A three-page document checks the page headers around a blank page. TMPDIR points at a private
 * directory so leftover page images can be spotted, and the whole class is skipped when any of the
 * tools is missing.
 */
#include "platform/engine/run_to_end.h"
#include "app/ocr_pipeline.h"
#include "platform/components/text_recognizer/text_recognizer.h"
#include "platform/engine/messenger.h"
#include "platform/packages/page_rendering/page_renderer.h"
#include "tests/support/page_rendering_fixture.h"

#include "character_error_rate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace velmorin;

namespace {

// Runs a task to its end on a nested event loop; rethrows its failure.
template<typename T>
T run(QCoro::Task<T> task)
{
    return velmorin::engine::runToEnd(std::move(task));
}

QString ocrFile(const QString &name)
{
    // Builds a path into the OCR corpus of the test data directory.
    return QStringLiteral(VELMORIN_TESTDATA_DIR "/ocr/") + name;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// True only for a normal exit with code 0 within two minutes; a missing program or a timeout gives
// false.
bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

// The screen's pipeline with the real parts: the rendering plugin and the text recogniser.
class TestOcrPipelineRecognition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pdfPageNoWorseThanCommandLineTools_data();
    void pdfPageNoWorseThanCommandLineTools();
    void multiPageDocument();

private:
    // Holds the PDFs and renderings the tests build; m_temp below is the directory TMPDIR points
    // at.
    QTemporaryDir m_dir;
    QTemporaryDir m_temp;
    test_support::RenderingChannel m_rendering;
    // Built once, after the tool check, and shared by every test.
    std::unique_ptr<components::TextRecognizer> m_recognizer;
};

void TestOcrPipelineRecognition::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    for (const QString &tool : {u"img2pdf"_s, u"pdftoppm"_s, u"tesseract"_s}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP(qPrintable(tool + u" is not installed (scripts/install-deps.sh)"_s));
    }
    m_recognizer = std::make_unique<components::TextRecognizer>();
}

void TestOcrPipelineRecognition::pdfPageNoWorseThanCommandLineTools_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("phototest") << u"phototest"_s;
    QTest::newRow("eurotext") << u"eurotext"_s;
    QTest::newRow("8087_054.3B") << u"8087_054.3B"_s;
}

void TestOcrPipelineRecognition::pdfPageNoWorseThanCommandLineTools()
{
    QFETCH(QString, name);
    const QString pdf = m_dir.filePath(name + u".pdf"_s);
    QVERIFY(runTool(u"img2pdf"_s, {ocrFile(name + u".tif"_s), u"-o"_s, pdf}));

    // The pipeline hands each page image's path to the recogniser's processImage task.
    app::RecognizeFile recognize = [this](QString path) { return m_recognizer->processImage(std::move(path)); };
    const auto result = run(app::recognizePdf(packages::PdfRenderer(m_rendering.messenger()), pdf, recognize));
    QVERIFY(result);
    // A one-page PDF comes back without a page header, and no page image may be left afterwards.
    QVERIFY(!result->startsWith(u"--- Página"_s));
    QVERIFY(QDir(m_temp.path()).entryList({u"ocr_page_*"_s}, QDir::Files).isEmpty());

    // The command-line counterpart: pdftoppm at the same 144 pixels per inch, then tesseract.
    const QString prefix = m_dir.filePath(name + u"-page"_s);
    QVERIFY(runTool(u"pdftoppm"_s, {u"-r"_s, u"144"_s, u"-png"_s, u"-singlefile"_s, pdf, prefix}));
    const QString cli = tests::tesseractCommandLine(prefix + u".png"_s);
    QVERIFY(!cli.isNull());

    const QString truth = readText(ocrFile(name + u".txt"_s));
    const double ours = tests::characterErrorRate(*result, truth);
    const double theirs = tests::characterErrorRate(cli, truth);
    qInfo("CER %s.pdf at 144 ppi: pipeline %.4f, pdftoppm + tesseract %.4f", qPrintable(name), ours, theirs);
    // The pipeline may be worse than the command-line pair by at most 0.01.
    QVERIFY2(ours <= theirs + 0.01, qPrintable(u"pipeline %1 vs command line %2"_s.arg(ours).arg(theirs)));
}

void TestOcrPipelineRecognition::multiPageDocument()
{
    // Two pages of text around a blank one: headers for pages 1 and 3 only.
    const QString blank = m_dir.filePath(u"blank.png"_s);
    {
        QImage white(640, 480, QImage::Format_Grayscale8);
        white.fill(Qt::white);
        // 3937 dots per meter is about 100 dots per inch (3937 × 0.0254 ≈ 100), so the blank page
        // has a stated resolution.
        white.setDotsPerMeterX(3937);
        white.setDotsPerMeterY(3937);
        QVERIFY(white.save(blank));
    }
    const QString pdf = m_dir.filePath(u"three.pdf"_s);
    QVERIFY(runTool(u"img2pdf"_s, {ocrFile(u"phototest.tif"_s), blank, ocrFile(u"phototest.tif"_s), u"-o"_s, pdf}));
    app::RecognizeFile recognize = [this](QString path) { return m_recognizer->processImage(std::move(path)); };
    const auto result = run(app::recognizePdf(packages::PdfRenderer(m_rendering.messenger()), pdf, recognize));
    QVERIFY(result);
    // Only pages 1 and 3 get headers, joined by an empty line, and the whole text has no trailing
    // newline.
    QVERIFY2(result->startsWith(u"--- Página 1 ---\nThis is a lot"_s), qPrintable(*result));
    QVERIFY(!result->contains(u"--- Página 2 ---"_s));
    QVERIFY(result->contains(u"over the lazy fox.\n\n--- Página 3 ---\nThis is a lot"_s));
    QVERIFY(!result->endsWith(u'\n'));
    QVERIFY(QDir(m_temp.path()).entryList({u"ocr_page_*"_s}, QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TestOcrPipelineRecognition)
#include "test_ocr_pipeline_recognition.moc"
