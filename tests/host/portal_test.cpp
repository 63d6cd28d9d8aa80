// "AppsUseLightTheme" from the desktop's colour-scheme preference over D-Bus, on a session bus of
// the test's own (dbus-run-session) with a stand-in settings portal.

#include "host/win32_window.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_testing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

namespace win32 = velmorin::win32;

namespace {

// Any failure status, including a missing value, becomes nullopt, so a test can tell "unreadable"
// apart from a stored 0.
std::optional<DWORD> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

// Gives the arguments of the latest DwmSetWindowAttribute call recorded for this window, or an
// empty vector when none was recorded. A polling loop can therefore compare against the expected
// pair before the first call arrives.
std::vector<std::intptr_t> lastDarkValue(HWND window)
{
    const auto calls = win32::testing::callsOf("DwmSetWindowAttribute", window);
    return calls.empty() ? std::vector<std::intptr_t>{} : calls.back().arguments;
}

class Portal
{
public:
    // HOST_FAKE_PORTAL gets the initial colour scheme as its only argument. Its stderr is
    // forwarded to the test's own, while stdout is kept for the line that waitUntilReady reads.
    explicit Portal(uint colorScheme)
    {
        m_process.setProgram(QStringLiteral(HOST_FAKE_PORTAL));
        m_process.setArguments({QString::number(colorScheme)});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }

    ~Portal() { stop(); }

    // Waits in a loop because a read may stop mid-line; it ends once a whole line is buffered or
    // the process has exited. Only a first line of "ready" counts; exiting without output yields
    // an empty line and false.
    bool waitUntilReady()
    {
        while (m_process.state() != QProcess::NotRunning && !m_process.canReadLine())
            m_process.waitForReadyRead(30000);
        return m_process.readLine().trimmed() == "ready";
    }

    // Commands go over the process's stdin, one per line; for example, set(1) writes "set 1\n".
    void set(uint colorScheme) { m_process.write(QByteArray("set ") + QByteArray::number(colorScheme) + '\n'); }

    // Closing stdin first lets the process end by itself. kill is only the fallback after 30 s,
    // and the final wait reaps the process either way. The NotRunning check makes a second call,
    // as from the destructor, return at once.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

} // namespace

class PortalTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each case starts with no stored value and an empty call log, so counts and last-call lookups
    // see only that case.
    void init()
    {
        win32::testing::clearAppsUseLightTheme();
        win32::testing::resetCalls();
    }

    void noPortalIsUnreadable()
    {
        // With no portal on the bus the value cannot be read, and opening a window then makes no
        // DwmSetWindowAttribute call at all.
        QCOMPARE(appsUseLightTheme(), std::nullopt);
        Win32Window window;
        QVERIFY(window.OpenTopLevel(L"velmorinpdf", Win32Window::Point(10, 10), Win32Window::Size(640, 480)));
        QCOMPARE(win32::testing::countCalls("DwmSetWindowAttribute"), 0);
    }

    void valueFollowsThePreference_data()
    {
        QTest::addColumn<uint>("colorScheme");
        QTest::addColumn<DWORD>("expected");
        // Only colorScheme 1 yields 0; both 0 and 2 yield 1.
        QTest::newRow("no preference") << 0u << DWORD(1);
        QTest::newRow("prefers dark") << 1u << DWORD(0);
        QTest::newRow("prefers light") << 2u << DWORD(1);
    }

    void valueFollowsThePreference()
    {
        QFETCH(uint, colorScheme);
        QFETCH(DWORD, expected);
        Portal portal(colorScheme);
        QVERIFY(portal.waitUntilReady());
        QCOMPARE(appsUseLightTheme(), std::optional<DWORD>(expected));
    }

    void changeOfThePreferenceReachesTheWindow()
    {
        Portal portal(2);
        QVERIFY(portal.waitUntilReady());
        Win32Window window;
        QVERIFY(window.OpenTopLevel(L"velmorinpdf", Win32Window::Point(10, 10), Win32Window::Size(640, 480)));
        // With colorScheme 2 the window opens light, so its first recorded call carries 0 as the
        // second argument.
        QCOMPARE(lastDarkValue(window.WindowHandle()), (std::vector<std::intptr_t>{20, 0}));
        // The window listens to the portal's name, whose owner this case's stand-in has only just
        // become: until the bus has told the program so, a change from it is not yet taken as the
        // portal's. So the change is announced again until it arrives, or 30 s have passed.
        const std::vector<std::intptr_t> dark{20, 1};
        QElapsedTimer waited;
        waited.start();
        // Each pass resends the change, then runs the event loop for 250 ms so the window can
        // receive the signal.
        while (lastDarkValue(window.WindowHandle()) != dark && waited.elapsed() < 30000) {
            portal.set(1);
            QTest::qWait(250);
        }
        QCOMPARE(lastDarkValue(window.WindowHandle()), dark);
        QCOMPARE(win32::testing::themeVariant(window.WindowHandle()), std::string("dark"));
    }
};

// Lets addColumn and QFETCH carry DWORD values.
Q_DECLARE_METATYPE(DWORD)

int main(int argc, char **argv)
{
    // A session bus of its own: the test runs itself again under dbus-run-session.
    if (qEnvironmentVariableIsEmpty("VELMORIN_PORTAL_TEST_CHILD")) {
        // Marks the re-executed process, so that process runs the tests instead of re-executing
        // again.
        setenv("VELMORIN_PORTAL_TEST_CHILD", "1", 1);
        std::vector<char *> arguments{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
        for (int index = 0; index < argc; ++index)
            arguments.push_back(argv[index]);
        arguments.push_back(nullptr);
        // execvp returns only on failure. Exit code 2 then tells a failed launch apart from test
        // results.
        execvp("dbus-run-session", arguments.data());
        perror("dbus-run-session");
        return 2;
    }
    QApplication application(argc, argv);
    PortalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "portal_test.moc"
