// A large answer on the AI assistant's screen: from pressing "Enviar" until the answer is in the view
// (and 1 s more), the longest time the UI thread did not come back to its event loop, measured by a
// 5 ms timer; the process's resident memory before the request, with the answer shown, and after the
// next, short answer has replaced it. Against the real Authentication and Functions emulators serving
// the tests' aiAssist (its "fixture:long:N" answers), beside curl fetching the same answer.
//
//   ai_answer_bench [BYTES]      (default 5000000)

#include "app/ai_page.h"
#include "app/auth_service.h"
#include "platform/engine/binding.h"
#include "platform/engine/run_to_end.h"
#include "platform/packages/app_core/app_core.h"
#include "platform/packages/authentication/authentication.h"
#include "platform/plugins/app_core/app_core_plugin.h"
#include "platform/plugins/authentication/authentication_plugin.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/multi_line_text_field.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"
#include "tests/support/functions_emulator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace velmorin;

namespace {

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Runs the event loop until done() holds or the limit passes; the longest gap between two ticks of a
// 5 ms timer meanwhile, in milliseconds.
template<typename Done>
double longestStall(Done done, int limitMs, bool *reached)
{
    QElapsedTimer clock;
    clock.start();
    // The first gap is measured from entry into the function to the first tick.
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QEventLoop loop;
    QTimer ticks;
    ticks.setInterval(5);
    // A timer tick cannot fire while the UI thread is busy, so the largest interval between two
    // ticks of the 5 ms timer approximates the longest stall.
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        // done() is checked only on ticks, so completion is noticed up to one tick late. The limit
        // is compared with the elapsed milliseconds.
        if (done() || clock.elapsed() > limitMs)
            loop.quit();
    });
    ticks.start();
    loop.exec();
    *reached = done();
    // Nanoseconds to milliseconds.
    return static_cast<double>(longest) / 1e6;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Deferred deletions may be held back while a nested loop runs; delivering them here frees the
    // widgets removed by deleteLater before memory is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // HOME points at a fresh temporary directory before QApplication starts, so files written
    // under the home directory go there and are removed with it.
    qputenv("HOME", home.path().toLocal8Bit());
    QApplication application(argc, argv);
    // Line-buffered stdout, so each result appears as it is printed even when the output is piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // toInt gives 0 for text that is not a number, and the check below turns that into the usage
    // message.
    const int bytes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000000;
    if (bytes <= 0) {
        std::fprintf(stderr, "usage: ai_answer_bench [BYTES > 0]\n");
        return 2;
    }
    // With no transition, a pushed page is in place at once and animation does not enter the
    // timings.
    toolkit::Navigator::setDefaultTransitionDuration(0);

    velmorin::testing::FunctionsEmulator emulators;
    if (!emulators.start()) {
        std::fprintf(stderr, "the emulators did not start:\n%s\n", qPrintable(emulators.error()));
        return 1;
    }
    engine::Messenger *messenger = engine::Binding::messenger();
    plugins::installAppCorePlugin(messenger);
    plugins::AuthenticationPluginOptions pluginOptions;
    // The store name includes the process id, so runs at the same time use separate stores.
    pluginOptions.storeService = QStringLiteral("velmorinpdf-bench-%1").arg(QCoreApplication::applicationPid());
    plugins::installAuthenticationPlugin(messenger, pluginOptions);
    packages::FirebaseOptions options = packages::FirebaseOptions::fromBuildSettings();
    options.projectId = velmorin::testing::FunctionsEmulator::projectId;
    engine::runToEnd(packages::AppCore::initializeApp(options));
    engine::runToEnd(app::AuthService::createUserWithEmail(QStringLiteral("bench@example.com"), QStringLiteral("segredo1")));

    toolkit::App root(QStringLiteral("VelmorinPDF"), toolkit::Theme::fromSeed(0xFFE83E8C), new toolkit::Page);
    root.resize(480, 800);
    root.show();
    auto *page = new app::AiPage;
    root.navigator()->push(page);
    // These names must match the ones AiPage gives its widgets; findChild returns null when
    // nothing matches.
    auto *input = page->findChild<toolkit::MultiLineTextField *>(QStringLiteral("inputField"));
    auto *send = page->findChild<QAbstractButton *>(QStringLiteral("sendButton"));
    auto *view = page->findChild<QPlainTextEdit *>(QStringLiteral("replyText"));
    bool reached = false;

    std::printf("== a %d-character answer on the assistant's screen (480 x 800), the emulators' aiAssist\n", bytes);
    // Two rounds: an empty suffix, and ":line", which the printed heading describes as one line
    // without a break or blank.
    for (const QString &shape : {QString(), QStringLiteral(":line")}) {
        // A short answer first, so that the client, the token and the view are warm.
        input->setText(QStringLiteral("fixture:echo aquecer"));
        send->click();
        // The warm-up waits at most 60 s; its stall and reached are not used.
        longestStall([&] { return !page->isBusy() && !page->reply().isEmpty(); }, 60000, &reached);
        settle(500);
        const double before = residentMegabytes();

        // With the default size, the request is "fixture:long:5000000" or
        // "fixture:long:5000000:line".
        input->setText(QStringLiteral("fixture:long:%1%2").arg(bytes).arg(shape));
        QElapsedTimer clock;
        clock.start();
        send->click();
        const double stall = longestStall(
            [&] { return !page->isBusy() && page->reply().size() == bytes && view->document()->characterCount() - 1 >= bytes
                         && view->document()->lastBlock().text().endsWith(page->reply().right(8)); },
            300000, &reached);
        // This includes up to one tick of polling delay after the answer appears.
        const double shownAfter = static_cast<double>(clock.elapsed());
        // Taken now, because the next call overwrites reached.
        const bool whole = reached && page->reply().size() == bytes;
        // A done() that never holds runs the loop for the full second, which catches stalls from
        // layout or repaint after the answer is in the view.
        const double tail = longestStall([] { return false; }, 1000, &reached);
        const double shown = residentMegabytes();

        input->setText(QStringLiteral("fixture:echo depois"));
        send->click();
        longestStall([&] { return !page->isBusy() && !page->reply().isEmpty(); }, 60000, &reached);
        // The longer settle gives the replaced answer's memory time to be released before the
        // final reading.
        settle(1000);
        const double replaced = residentMegabytes();

        std::printf("-- %s\n", shape.isEmpty() ? "lines of words" : "one line without a break or blank");
        // The larger of the stall up to the answer and the stall in the second after it.
        std::printf("%-52s %9.1f ms%s\n", "longest UI stall, \"Enviar\" to answer in the view + 1 s",
                    std::max(stall, tail), whole ? "" : "  (answer not shown!)");
        std::printf("%-52s %9.1f ms\n", "\"Enviar\" to the whole answer in the view", shownAfter);
        std::printf("%-52s %9.1f MB\n", "resident memory before", before);
        std::printf("%-52s %9.1f MB\n", "resident memory with the answer shown", shown);
        std::printf("%-52s %9.1f MB\n", "resident memory after the next answer replaced it", replaced);
    }

    // curl fetching the same answer (the network part alone), with the same ID token.
    const auto token = engine::runToEnd(packages::Authentication::instance()->idToken());
    QTemporaryDir work;
    QFile headers(work.filePath(QStringLiteral("headers")));
    if (!token || !headers.open(QIODevice::WriteOnly))
        return 1;
    // Owner-only permissions, because the file holds the bearer token; curl reads it through -H
    // @file, so the token never appears on the command line.
    headers.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    headers.write("Authorization: Bearer " + token->toUtf8() + "\nContent-Type: application/json\n");
    headers.close();
    QFile body(work.filePath(QStringLiteral("body.json")));
    if (!body.open(QIODevice::WriteOnly))
        return 1;
    // The body is wrapped in a "data" object and asks for the same fixture as the screen's default
    // round.
    body.write(QJsonDocument(QJsonObject{{QStringLiteral("data"),
                                          QJsonObject{{QStringLiteral("mode"), QStringLiteral("chat")},
                                                      {QStringLiteral("target"), QStringLiteral("inglês")},
                                                      {QStringLiteral("text"), QStringLiteral("fixture:long:%1").arg(bytes)}}}})
                   .toJson(QJsonDocument::Compact));
    body.close();
    QProcess curl;
    // -o /dev/null discards the answer, and -w prints only the total time in seconds and the
    // downloaded size, separated by a space.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                QStringLiteral("%{time_total} %{size_download}"), QStringLiteral("-X"), QStringLiteral("POST"),
                QStringLiteral("-H"), u'@' + headers.fileName(), QStringLiteral("--data-binary"), u'@' + body.fileName(),
                QStringLiteral("http://%1/%2/southamerica-east1/aiAssist")
                    .arg(emulators.functionsHost(), velmorin::testing::FunctionsEmulator::projectId)});
    // curl gets up to 2 minutes; a timeout or a non-zero exit prints "curl failed".
    if (curl.waitForFinished(120000) && curl.exitCode() == 0) {
        // value() yields empty strings if curl printed fewer fields, which then print as 0 ms or
        // an empty size.
        const QStringList parts = QString::fromLatin1(curl.readAllStandardOutput()).split(u' ');
        std::printf("%-52s %9.1f ms (%s bytes)\n", "curl POST of the same request", parts.value(0).toDouble() * 1000.0,
                    qPrintable(parts.value(1)));
    } else {
        std::printf("curl failed\n");
    }
    // The page is popped and the pending events processed while the application object still
    // exists.
    root.navigator()->pop();
    QCoreApplication::processEvents();
    return 0;
}
