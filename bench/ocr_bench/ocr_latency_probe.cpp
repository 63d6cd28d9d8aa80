// ocr_latency_probe PDF: runs the text recognition screen's pipeline on every page of a PDF with the
// real components (rendering plugin, text recogniser created as the screen creates it) while a 1 ms
// timer on the UI thread records how late each of its ticks comes. Prints the longest stall of the
// UI thread, the number of stalls above 16 and 50 ms, and the seconds per page.

#include "app/ocr_pipeline.h"
#include "platform/components/text_recognizer/text_recognizer.h"
#include "platform/engine/messenger.h"
#include "platform/packages/page_rendering/page_renderer.h"
#include "platform/plugins/page_rendering/page_rendering_plugin.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace velmorin;

namespace {

struct Probe
{
    QElapsedTimer clock;
    qint64 last = 0;
    std::vector<qint64> gaps;
    std::vector<std::pair<qint64, qint64>> longest; // (gap, when it ended), the ten longest

    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        const qint64 gap = now - last;
        gaps.push_back(gap);
        last = now;
        longest.emplace_back(gap, now);
        std::sort(longest.begin(), longest.end(), std::greater<>());
        if (longest.size() > 10)
            longest.pop_back();
    }
};

// A number with `decimals` decimals and a point, whatever the locale the application has set
// (printf's %f would write the locale's decimal comma), right-aligned to `width` characters.
QByteArray decimalText(double value, int decimals, int width = 0)
{
    return QByteArray::number(value, 'f', decimals).rightJustified(width);
}

QCoro::Task<> runPipeline(QString pdf, engine::Messenger *messenger, const QElapsedTimer *clock, int *pages,
                          qint64 *pipelineMsecs, std::exception_ptr *failure)
{
    try {
        const qint64 started = clock->elapsed();
        components::TextRecognizer recognizer; // as the screen does when it opens
        app::RecognizeFile recognize = [&recognizer](QString path) { return recognizer.processImage(std::move(path)); };
        app::OcrPdfObserver observer;
        observer.pageStarted = [clock](int page, int count) {
            std::fprintf(stderr, "%s s: page %d of %d\n", decimalText(static_cast<double>(clock->elapsed()) / 1000.0, 3, 8).constData(),
                         page, count);
        };
        observer.pageFinished = [pages](const app::OcrPageReport &) { ++*pages; };
        const auto text = co_await app::recognizePdf(packages::PdfRenderer(messenger), pdf, recognize, observer);
        *pipelineMsecs = clock->elapsed() - started;
        std::fprintf(stderr, "%lld characters recognised\n", static_cast<long long>(text ? text->size() : 0));
    } catch (...) {
        *failure = std::current_exception();
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("uso: ocr_latency_probe PDF\n", stderr);
        return 2;
    }
    engine::Messenger messenger;
    plugins::PageRenderingPlugin::install(&messenger);

    // A window on screen, as the application has; it repaints on every tick.
    QWidget window;
    window.resize(400, 300);
    window.show();

    Probe probe;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        probe.tick();
        window.update();
    });

    int pages = 0;
    qint64 pipelineMsecs = 0;
    std::exception_ptr failure;
    QTimer::singleShot(0, [&] {
        probe.clock.start();
        timer.start();
        runPipeline(QString::fromLocal8Bit(argv[1]), &messenger, &probe.clock, &pages, &pipelineMsecs, &failure);
    });
    application.exec();
    timer.stop();

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }
    std::vector<qint64> gaps = probe.gaps;
    std::sort(gaps.begin(), gaps.end());
    const auto ms = [](qint64 ns) { return static_cast<double>(ns) / 1e6; };
    const auto above = [&](double limit) {
        return std::count_if(gaps.begin(), gaps.end(), [&](qint64 gap) { return ms(gap) > limit; });
    };
    const double p99 = gaps.empty() ? 0 : ms(gaps[gaps.size() * 99 / 100]);
    const double seconds = static_cast<double>(pipelineMsecs) / 1000.0;
    std::printf("pages %d\npipeline_seconds %s\nseconds_per_page %s\nticks %zu\nlongest_stall_ms %s\n"
                "p99_tick_gap_ms %s\nstalls_over_16ms %ld\nstalls_over_50ms %ld\n",
                pages, decimalText(seconds, 2).constData(), decimalText(pages ? seconds / pages : 0.0, 3).constData(), gaps.size(),
                decimalText(gaps.empty() ? 0.0 : ms(gaps.back()), 1).constData(), decimalText(p99, 2).constData(),
                static_cast<long>(above(16)), static_cast<long>(above(50)));
    for (const auto &[gap, when] : probe.longest)
        std::fprintf(stderr, "stall %s ms ending at %s s\n", decimalText(ms(gap), 1, 6).constData(),
                     decimalText(static_cast<double>(when) / 1e9, 3, 8).constData());
    return 0;
}
