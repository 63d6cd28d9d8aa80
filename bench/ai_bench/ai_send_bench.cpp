// Time from pressing "Enviar" on the AI assistant's screen to its answer shown, against the local
// Authentication and Functions emulators (FIREBASE_AUTH_EMULATOR_HOST, FUNCTIONS_EMULATOR_HOST), beside
// the same POST made by curl with the same ID token. Each is run 11 times; the first (cold) run is
// left out of the median.
//
//   ai_send_bench [RUNS]      (default 11)

#include "app/ai_page.h"
#include "app/auth_service.h"
#include "platform/engine/binding.h"
#include "platform/engine/run_to_end.h"
#include "platform/packages/authentication/authentication.h"
#include "platform/packages/app_core/app_core.h"
#include "platform/plugins/authentication/authentication_plugin.h"
#include "platform/plugins/app_core/app_core_plugin.h"
#include "platform/toolkit/app.h"
#include "platform/toolkit/multi_line_text_field.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velmorin;

namespace {

// The screen, telling when a request has ended.
class TimedAiPage : public app::AiPage
{
public:
    // After the base rebuild, the answer is already in the widgets when the clock is read.
    // m_waiting makes only the first rebuild that sees an idle page with a reply stop the clock
    // and quit the loop.
    void rebuild() override
    {
        app::AiPage::rebuild();
        if (m_waiting && !isBusy() && !reply().isEmpty()) {
            m_waiting = false;
            m_elapsed = m_clock.nsecsElapsed();
            if (m_loop)
                m_loop->quit();
        }
    }

    // Presses "Enviar" and returns the milliseconds until the answer is shown.
    double timeOneSend(QAbstractButton *send)
    {
        QEventLoop loop;
        // Set before the click, so that a rebuild caused by the click can quit this loop.
        m_loop = &loop;
        m_waiting = true;
        m_clock.start();
        send->click();
        // If the answer was already shown during click(), m_waiting is already false and exec is
        // skipped; quit() on a loop that is not running would not end a later exec().
        if (m_waiting)
            loop.exec();
        // Cleared so that a later rebuild does not reach a loop that no longer exists.
        m_loop = nullptr;
        return static_cast<double>(m_elapsed) / 1e6;
    }

private:
    // Started just before the click; rebuild reads it when the answer appears.
    QElapsedTimer m_clock;
    qint64 m_elapsed = 0;
    bool m_waiting = false;
    QEventLoop *m_loop = nullptr;
};

// Sorts its own copy. An odd count gives the middle value; an even count gives the mean of the two
// middle values. For 10 warm runs, that is the average of the 5th and 6th sorted values. The check
// runs >= 2 leaves at least one warm value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Returns the build settings unchanged; their projectId is also used in the curl URL.
packages::FirebaseOptions localOptions()
{
    packages::FirebaseOptions options = packages::FirebaseOptions::fromBuildSettings();
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QApplication application(argc, argv);
    // toInt gives 0 for text that is not a number, which fails the check below.
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 11;
    if (runs < 2 || qEnvironmentVariableIsEmpty("FUNCTIONS_EMULATOR_HOST")
        || qEnvironmentVariableIsEmpty("FIREBASE_AUTH_EMULATOR_HOST")) {
        std::fprintf(stderr, "usage: ai_send_bench [RUNS >= 2], with both emulator host variables set\n");
        return 2;
    }
    toolkit::Navigator::setDefaultTransitionDuration(0);

    engine::Messenger *messenger = engine::Binding::messenger();
    plugins::installAppCorePlugin(messenger);
    plugins::AuthenticationPluginOptions pluginOptions;
    // The store name includes the process id, so runs at the same time use separate stores.
    pluginOptions.storeService = QStringLiteral("velmorinpdf-bench-%1").arg(QCoreApplication::applicationPid());
    plugins::installAuthenticationPlugin(messenger, pluginOptions);
    const packages::FirebaseOptions options = localOptions();
    engine::runToEnd(packages::AppCore::initializeApp(options));
    // A millisecond timestamp in the address, so repeated runs against the same emulator each
    // create a new user.
    const QString email = QStringLiteral("bench-%1@example.com").arg(QDateTime::currentMSecsSinceEpoch());
    engine::runToEnd(app::AuthService::createUserWithEmail(email, QStringLiteral("segredo1")));

    const QString text = QStringLiteral("O VelmorinPDF junta, divide e comprime PDFs. Também reconhece texto. E assina.");

    toolkit::App root(QStringLiteral("VelmorinPDF"), toolkit::Theme::fromSeed(0xFFE83E8C), new toolkit::Page);
    root.resize(480, 800);
    root.show();
    auto *page = new TimedAiPage;
    root.navigator()->push(page);
    page->findChild<toolkit::MultiLineTextField *>(QStringLiteral("inputField"))->setText(text);
    auto *send = page->findChild<QAbstractButton *>(QStringLiteral("sendButton"));

    std::vector<double> screen;
    // Every run is timed, including the cold first one, which is reported separately and left out
    // of the median.
    for (int i = 0; i < runs; ++i)
        screen.push_back(page->timeOneSend(send));

    // The same request by curl: same URL, body and token (handed over in a private file, not on the
    // command line).
    const auto token = engine::runToEnd(packages::Authentication::instance()->idToken());
    QTemporaryDir work;
    QFile headers(work.filePath(QStringLiteral("headers")));
    if (!token || !headers.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "no ID token\n");
        return 1;
    }
    // Owner-only permissions, because the file holds the bearer token that curl reads through -H
    // @file.
    headers.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    headers.write("Authorization: Bearer " + token->toUtf8() + "\nContent-Type: application/json\n");
    headers.close();
    // The same text the screen sends, in chat mode, wrapped below in a "data" object.
    QJsonObject data{{QStringLiteral("mode"), QStringLiteral("chat")},
                     {QStringLiteral("target"), QStringLiteral("inglês")},
                     {QStringLiteral("text"), text}};
    QFile body(work.filePath(QStringLiteral("body.json")));
    if (!body.open(QIODevice::WriteOnly))
        return 1;
    body.write(QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact));
    body.close();
    // Host from the environment, then the project id, the region and the function name.
    const QString url = QStringLiteral("http://%1/%2/%3/aiAssist")
                            .arg(qEnvironmentVariable("FUNCTIONS_EMULATOR_HOST"), options.projectId,
                                 QStringLiteral("southamerica-east1"));
    std::vector<double> curl;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        // -w prints only time_total, in seconds, and -o /dev/null discards the answer.
        process.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                               QStringLiteral("-w"), QStringLiteral("%{time_total}"), QStringLiteral("-X"),
                                               QStringLiteral("POST"), QStringLiteral("-H"), u'@' + headers.fileName(),
                                               QStringLiteral("--data-binary"), u'@' + body.fileName(), url});
        // A single failed or timed-out curl run ends the whole bench with status 1.
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        // Seconds to milliseconds: an output of 0.0423 becomes 42.3 ms.
        curl.push_back(QString::fromLatin1(process.readAllStandardOutput()).toDouble() * 1000.0);
    }

    // The first run of each series is dropped, so the medians compare warm runs only.
    const std::vector<double> warmScreen(screen.begin() + 1, screen.end());
    const std::vector<double> warmCurl(curl.begin() + 1, curl.end());
    const double screenMedian = median(warmScreen);
    const double curlMedian = median(warmCurl);
    // The reply left from the last screen run, as a check that an answer came back.
    std::printf("answer: %s\n", qPrintable(page->reply()));
    std::printf("%-46s %8.1f ms (cold, first call %.1f ms)\n", "\"Enviar\" to answer shown, median of warm runs",
                screenMedian, screen.front());
    std::printf("%-46s %8.1f ms (first call %.1f ms)\n", "curl POST of the same request, median", curlMedian,
                curl.front());
    // Both medians cover the same warm runs, so the difference approximates the time the screen
    // adds to the network round trip.
    std::printf("%-46s %8.1f ms\n", "screen overhead (difference of the medians)", screenMedian - curlMedian);
    root.navigator()->pop();
    QCoreApplication::processEvents();
    return 0;
}
