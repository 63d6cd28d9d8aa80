// ocr_cli IMAGE_OR_PDF: the text recognition screen's pipeline on the command line. Prints the
// result text exactly as the screen shows it; timings go to standard error. Exit code 1 with the
// error's text on failure.

#include "platform/engine/run_to_end.h"
#include "app/ocr_pipeline.h"
#include "platform/components/text_recognizer/text_recognizer.h"
#include "platform/engine/image_decoding.h"
#include "platform/engine/messenger.h"
#include "platform/packages/page_rendering/page_renderer.h"
#include "platform/plugins/page_rendering/page_rendering_plugin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <exception>

using namespace Qt::Literals::StringLiterals;
using namespace velmorin;

namespace {

// Writes the text and a newline to standard error in the local 8-bit encoding, so timings and
// errors never mix with the result text on standard output.
void printError(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
}

// A "pdf" suffix in any case is enough without opening the file; otherwise the first five bytes
// must be "%PDF-". For example "scan.PDF" is a PDF, and so is "scan.bin" when it starts with
// "%PDF-1.7". A file that cannot be opened counts as an image.
bool isPdf(const QString &path)
{
    if (QFileInfo(path).suffix().compare(u"pdf"_s, Qt::CaseInsensitive) == 0)
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

// The recognizer lives in this coroutine's frame and the lambda holds it by reference, so
// `recognize` is used only before the coroutine returns.
QCoro::Task<QString> run(QString path, engine::Messenger *messenger)
{
    QElapsedTimer total;
    total.start();
    components::TextRecognizer recognizer;
    // The load time printed next includes constructing the recogniser and waiting for its model.
    // The image and page timings start after this point.
    co_await recognizer.ready();
    printError(u"modelo carregado: %1 ms"_s.arg(total.elapsed()));
    app::RecognizeFile recognize = [&recognizer](QString file) { return recognizer.processImage(std::move(file)); };

    QString result;
    if (!isPdf(path)) {
        QElapsedTimer clock;
        clock.start();
        result = co_await app::recognizeImageFile(path, recognize);
        printError(u"imagem: %1 ms"_s.arg(clock.elapsed()));
    } else {
        app::OcrPdfObserver observer;
        observer.pageFinished = [](const app::OcrPageReport &report) {
            printError(u"página %1 de %2: renderização %3 ms, reconhecimento %4 ms%5"_s.arg(report.pageNumber)
                           .arg(report.pageCount)
                           .arg(report.renderMsecs)
                           .arg(report.recognizeMsecs)
                           .arg(report.rendered ? QString() : u" (sem imagem)"_s));
        };
        const std::optional<QString> text =
            co_await app::recognizePdf(packages::PdfRenderer(messenger), path, recognize, observer);
        // An empty optional from the PDF pipeline becomes an empty result, which prints nothing
        // and still exits with 0.
        result = text.value_or(QString());
    }
    printError(u"total: %1 ms"_s.arg(total.elapsed()));
    co_return result;
}

// Drives the task to completion from this synchronous caller and returns its string. main catches
// std::exception around this call.
QString runToEnd(QCoro::Task<QString> task)
{
    return velmorin::engine::runToEnd(std::move(task));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    velmorin::engine::setImageAllocationLimit(); // as the program's start-up does
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        printError(u"uso: ocr_cli IMAGEM_OU_PDF"_s);
        return 2;
    }

    engine::Messenger messenger;
    plugins::PageRenderingPlugin::install(&messenger);
    try {
        const QString text = runToEnd(run(arguments.at(1), &messenger));
        const QByteArray utf8 = text.toUtf8();
        // Raw UTF-8 bytes with no added newline, so standard output holds the text exactly,
        // whatever the locale's encoding.
        std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
        return 0;
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
        return 1;
    }
}
