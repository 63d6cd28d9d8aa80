/*
 * Checks the text recognizer's output against ground-truth texts and against the tesseract command
 * line on the same images, using the character error rate. One recognizer, made ready in
 * initTestCase, is shared by most tests; two tests build their own, to test close and a missing
 * model. Each call returns a coroutine task that run drives to its end. Failures surface as
 * TextRecognitionError, and recognitionError turns them into the error's message, or an empty
 * string when none is thrown. Generated inputs (XPM, turned JPEGs, blank PNGs) are written into a
 * temporary folder.
 */
#include "platform/engine/run_to_end.h"
#include "platform/components/text_recognizer/text_recognizer.h"

#include "character_error_rate.h"
#include "tests/support/ocr_test_images.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using velmorin::components::TextRecognitionError;
using velmorin::components::TextRecognizer;

namespace {

// Runs a task to its end on a nested event loop; rethrows its failure.
template<typename T>
T run(QCoro::Task<T> task)
{
    return velmorin::engine::runToEnd(std::move(task));
}

QString ocrFile(const QString &name)
{
    // VELMORIN_TESTDATA_DIR is a string literal, joined to the folder name at compile time.
    return QStringLiteral(VELMORIN_TESTDATA_DIR "/ocr/") + name;
}

QString readText(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty string, which the callers reject.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Returns an empty string when call completes without a TextRecognitionError; other exceptions
// pass through.
template<typename F>
QString recognitionError(F &&call)
{
    try {
        call();
    } catch (const TextRecognitionError &error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestTextRecognizer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noWorseThanTheCommandLine_data();
    void noWorseThanTheCommandLine();
    void readsFormatsThroughQt();
    void readsTurnedPhotosUpright_data();
    void readsTurnedPhotosUpright();
    void pixelLimit_data();
    void pixelLimit();
    void eventLoopTurnsDuringRecognition();
    void oneRunAtATime();
    void closeDoesNotWaitAndKeepsTheRunAlive();
    void failures();
    void missingModel();

private:
    std::unique_ptr<TextRecognizer> m_recognizer;
    QTemporaryDir m_dir;
};

void TestTextRecognizer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_recognizer = std::make_unique<TextRecognizer>();
    // Runs ready to its end once, before any test uses the shared recognizer.
    run(m_recognizer->ready());
}

void TestTextRecognizer::noWorseThanTheCommandLine_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("truth");
    // Each sample page has a .tif image and a .txt ground truth with the same base name.
    for (const QString &name : {u"phototest"_s, u"eurotext"_s, u"8087_054.3B"_s})
        QTest::newRow(name.toUtf8().constData()) << ocrFile(name + u".tif"_s) << ocrFile(name + u".txt"_s);
}

void TestTextRecognizer::noWorseThanTheCommandLine()
{
    QFETCH(QString, image);
    QFETCH(QString, truth);
    const QString expected = readText(truth);
    QVERIFY(!expected.isEmpty());

    const QString ours = run(m_recognizer->processImage(image));
    const QString cli = velmorin::tests::tesseractCommandLine(image);
    QVERIFY2(!cli.isNull(), "tesseract command line did not run");
    const double ourRate = velmorin::tests::characterErrorRate(ours, expected);
    const double cliRate = velmorin::tests::characterErrorRate(cli, expected);
    qInfo("CER %s: component %.4f, tesseract command line %.4f", qPrintable(QFileInfo(image).fileName()), ourRate, cliRate);
    // Allows a margin of 0.005: if the command line scores 0.010, the component may score up to
    // 0.015.
    QVERIFY2(ourRate <= cliRate + 0.005, qPrintable(u"component %1 vs command line %2"_s.arg(ourRate).arg(cliRate)));
}

void TestTextRecognizer::readsFormatsThroughQt()
{
    // An image in a format Leptonica does not read (XPM) is decoded by Qt: same words as the TIFF.
    QImage page(ocrFile(u"phototest.tif"_s));
    QVERIFY(!page.isNull());
    const QString xpm = m_dir.filePath(u"phototest.xpm"_s);
    // The page is converted to RGB32 before being saved as XPM.
    QVERIFY(page.convertToFormat(QImage::Format_RGB32).save(xpm, "XPM"));
    const QString text = run(m_recognizer->processImage(xpm));
    QVERIFY2(velmorin::tests::characterErrorRate(text, readText(ocrFile(u"phototest.txt"_s))) < 0.02, qPrintable(text));
}

void TestTextRecognizer::readsTurnedPhotosUpright_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("upright (1)") << 1;
    QTest::newRow("turned clockwise when shown (6)") << 6;
    QTest::newRow("turned counter-clockwise when shown (8)") << 8;
    QTest::newRow("upside down (3)") << 3;
}

void TestTextRecognizer::readsTurnedPhotosUpright()
{
    // A photo as cameras store it: the pixels turned, the EXIF orientation saying how to show them.
    QFETCH(int, orientation);
    const QString source = ocrFile(u"eurotext.tif"_s);
    const QString jpeg = m_dir.filePath(u"eurotext_%1.jpg"_s.arg(orientation));
    QVERIFY(velmorin::tests::writeTurnedJpeg(source, orientation, jpeg));
    QImageReader shown(jpeg);
    shown.setAutoTransform(true);
    // Shown with auto-transform, the JPEG has the TIFF's size, so only the EXIF tag puts the
    // stored pixels back upright.
    QCOMPARE(shown.read().size(), QImage(source).size());

    const QString text = run(m_recognizer->processImage(jpeg));
    const double rate = velmorin::tests::characterErrorRate(text, readText(ocrFile(u"eurotext.txt"_s)));
    QVERIFY2(rate < 0.02, qPrintable(u"character error rate %1:\n%2"_s.arg(rate).arg(text)));
}

void TestTextRecognizer::pixelLimit_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("error");
    QTest::newRow("30000 × 30000")
        << QSize(30000, 30000)
        << u"A imagem é grande demais para o reconhecimento de texto: 30000 × 30000 pixels (o limite é 100 milhões de pixels)."_s;
    // 10000 × 10001 is 100,010,000 pixels, one row over the limit, while the A3 row's 7016 × 9921
    // is 69,605,736 and passes.
    QTest::newRow("one row above the limit")
        << QSize(10000, 10001)
        << u"A imagem é grande demais para o reconhecimento de texto: 10000 × 10001 pixels (o limite é 100 milhões de pixels)."_s;
    QTest::newRow("A3 at 600 dpi") << QSize(7016, 9921) << QString();
}

void TestTextRecognizer::pixelLimit()
{
    // Blank images: one too large is refused from its header, before it is decoded; a large scan
    // within the limit is recognised (no text on it).
    QFETCH(QSize, size);
    QFETCH(QString, error);
    const QString path = m_dir.filePath(u"blank_%1x%2.png"_s.arg(size.width()).arg(size.height()));
    QVERIFY(velmorin::tests::writeBlankPng(path, size));
    QCOMPARE(QImageReader(path).size(), size);
    QString text;
    // An empty expected error means the run succeeds; when it is refused, text stays empty.
    QCOMPARE(recognitionError([&] { text = run(m_recognizer->processImage(path)); }), error);
    // Each blank image is removed as soon as it is used, so the large files don't pile up in the
    // temporary folder.
    QVERIFY(QFile::remove(path));
    QCOMPARE(velmorin::tests::normalizedWhiteSpace(text), QString());
}

void TestTextRecognizer::eventLoopTurnsDuringRecognition()
{
    // The recognition runs on a worker: a zero timer queued after it starts fires before it ends.
    QList<QString> order;
    auto task = [&]() -> QCoro::Task<> {
        co_await m_recognizer->processImage(ocrFile(u"eurotext.tif"_s));
        order << u"recognized"_s;
    };
    // The timer is queued before run, and it can only fire first if run's nested loop keeps
    // turning while the worker recognizes.
    QTimer::singleShot(0, [&] { order << u"timer"_s; });
    run(task());
    QCOMPARE(order, (QList<QString>{u"timer"_s, u"recognized"_s}));
}

void TestTextRecognizer::oneRunAtATime()
{
    // Two runs asked at once both finish with the text of their own image.
    auto first = m_recognizer->processImage(ocrFile(u"phototest.tif"_s));
    // Both tasks are created before either is run, so they are pending together.
    auto second = m_recognizer->processImage(ocrFile(u"eurotext.tif"_s));
    const QString photo = run(std::move(first));
    const QString euro = run(std::move(second));
    QVERIFY(photo.contains(u"quick brown dog"_s));
    QVERIFY(euro.contains(u"raposa"_s));
}

void TestTextRecognizer::closeDoesNotWaitAndKeepsTheRunAlive()
{
    auto recognizer = std::make_unique<TextRecognizer>();
    auto running = recognizer->processImage(ocrFile(u"phototest.tif"_s));
    // close returns at once while a run is pending; a run asked for afterwards fails with a
    // message.
    recognizer->close();
    QVERIFY(recognizer->isClosed());
    QVERIFY(!recognitionError([&] { run(recognizer->processImage(ocrFile(u"phototest.tif"_s))); }).isEmpty());
    // The recognizer is destroyed before the earlier task is awaited.
    recognizer.reset();
    // The run started before the close still has its engine.
    QVERIFY(run(std::move(running)).contains(u"quick brown dog"_s));
}

void TestTextRecognizer::failures()
{
    // The message for a missing file names its path.
    QCOMPARE(recognitionError([&] { run(m_recognizer->processImage(m_dir.filePath(u"missing.png"_s))); }),
             u"Arquivo de imagem não encontrado: %1"_s.arg(m_dir.filePath(u"missing.png"_s)));
    const QString junk = m_dir.filePath(u"junk.png"_s);
    {
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an image at all");
    }
    // Bytes that are not an image give some error; its text is not checked.
    QVERIFY(!recognitionError([&] { run(m_recognizer->processImage(junk)); }).isEmpty());
    // The engine is still usable after a failed run.
    QVERIFY(run(m_recognizer->processImage(ocrFile(u"phototest.tif"_s))).contains(u"lazy fox"_s));
}

void TestTextRecognizer::missingModel()
{
    // The recognizer is made with a script name that isn't installed. Both ready and processImage
    // fail with the same message naming it.
    TextRecognizer recognizer(u"NoSuchScript"_s);
    QCOMPARE(recognitionError([&] { run(recognizer.ready()); }),
             u"O modelo de reconhecimento de texto \"NoSuchScript\" não está instalado."_s);
    QCOMPARE(recognitionError([&] { run(recognizer.processImage(ocrFile(u"phototest.tif"_s))); }),
             u"O modelo de reconhecimento de texto \"NoSuchScript\" não está instalado."_s);
}

// No widgets are needed, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestTextRecognizer)
#include "test_text_recognizer.moc"
