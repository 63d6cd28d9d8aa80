// The window's position and size for the DPI of the monitor under its origin, on four screens of
// 96, 120, 144 and 168 DPI side by side (the offscreen platform's screen configuration).

#include "host/win32_window.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_testing.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace win32 = velmorin::win32;

// Lets std::vector<std::intptr_t> serve as a QTest column type for the expected geometry.
Q_DECLARE_METATYPE(std::vector<std::intptr_t>)

namespace {

// Records every message and its wparam before the base class handles it, so the tests can count
// WM_DPICHANGED afterwards.
class ProbeWindow : public Win32Window
{
public:
    std::vector<std::pair<UINT, WPARAM>> messages;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override
    {
        messages.emplace_back(message, wparam);
        return Win32Window::HandleMessage(window, message, wparam, lparam);
    }
};

QScreen *screenNamed(const QString &name)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// Returns the arguments of the last CreateWindowExW call recorded for this handle, which the tests
// compare as x, y, width, height. If no call was recorded it returns an empty vector, so the
// comparison fails instead of indexing past the end.
std::vector<std::intptr_t> createdGeometry(HWND window)
{
    const auto calls = win32::testing::callsOf("CreateWindowExW", window);
    return calls.empty() ? std::vector<std::intptr_t>{} : calls.back().arguments;
}

} // namespace

class DpiTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The four screens only exist if main loaded the screen configuration file, so a missing
        // configuration fails here once, not in each test.
        QCOMPARE(QGuiApplication::screens().size(), 4);
        QVERIFY(screenNamed(QStringLiteral("dpi120")));
    }

    void init()
    {
        // Clears the recorded calls so that callsOf and countCalls see only the current test's
        // calls.
        win32::testing::resetCalls();
        win32::testing::setAppsUseLightTheme(std::nullopt);
    }

    // Clears the MonitorFromPoint override after each test, because scaledForTheMonitor's override
    // returns one fixed monitor whatever point it is given.
    void cleanup() { win32::testing::setMonitorFromPoint({}); }

    // The entry point's origin (10, 10) and size 1280 x 720 on a monitor of each DPI.
    void scaledForTheMonitor_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<std::vector<std::intptr_t>>("expected");
        QTest::newRow("96 DPI") << QStringLiteral("dpi96") << std::vector<std::intptr_t>{10, 10, 1280, 720};
        // The scale is 120 / 96 = 1.25, so the origin 10 becomes 12.5, truncated to 12. The size
        // 1280 x 720 becomes 1600 x 900.
        QTest::newRow("120 DPI: 12.5 truncated")
            << QStringLiteral("dpi120") << std::vector<std::intptr_t>{12, 12, 1600, 900};
        QTest::newRow("144 DPI") << QStringLiteral("dpi144") << std::vector<std::intptr_t>{15, 15, 1920, 1080};
        // At 1.75 the origin 10 becomes 17.5, truncated to 17, and 1280 x 720 becomes 2240 x 1260.
        QTest::newRow("168 DPI") << QStringLiteral("dpi168") << std::vector<std::intptr_t>{17, 17, 2240, 1260};
    }

    void scaledForTheMonitor()
    {
        QFETCH(QString, screen);
        QFETCH(std::vector<std::intptr_t>, expected);
        QScreen *target = screenNamed(screen);
        QVERIFY(target);
        std::vector<POINT> asked;
        // The override records each point asked for and always answers the row's monitor, so the
        // DPI comes from the row and not from where (10, 10) lies.
        win32::testing::setMonitorFromPoint([&](POINT point, DWORD flags) {
            asked.push_back(point);
            Q_UNUSED(flags);
            return win32::monitorFromScreen(target);
        });
        ProbeWindow window;
        QVERIFY(window.OpenTopLevel(L"velmorinpdf", Win32Window::Point(10, 10), Win32Window::Size(1280, 720)));
        // The monitor is looked up by the unscaled origin.
        QCOMPARE(asked.size(), size_t(1));
        QCOMPARE(asked[0].x, 10);
        QCOMPARE(asked[0].y, 10);
        QCOMPARE(createdGeometry(window.WindowHandle()), expected);
        // The client area matches the created size, so the scaled width and height cover the
        // client area and not the outer frame.
        const RECT client = window.ClientArea();
        QCOMPARE(std::intptr_t(client.right), expected[2]);
        QCOMPARE(std::intptr_t(client.bottom), expected[3]);
        // OpenTopLevel creates the window but does not show it.
        QVERIFY(!IsWindowVisible(window.WindowHandle()));
    }

    // The monitor under the unscaled origin, or the nearest one, decides.
    void monitorOfTheOrigin_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<std::vector<std::intptr_t>>("expected");
        QTest::newRow("on the 120 DPI screen")
            << 1930 << 10 << QStringLiteral("dpi120") << std::vector<std::intptr_t>{2412, 12, 1600, 900};
        QTest::newRow("left of every screen")
            << -500 << 10 << QStringLiteral("dpi96") << std::vector<std::intptr_t>{-500, 10, 1280, 720};
        QTest::newRow("below the 144 DPI screen")
            << 4000 << 2000 << QStringLiteral("dpi144") << std::vector<std::intptr_t>{6000, 3000, 1920, 1080};
    }

    void monitorOfTheOrigin()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QString, screen);
        QFETCH(std::vector<std::intptr_t>, expected);
        // First checks that the real lookup with MONITOR_DEFAULTTONEAREST picks the row's screen,
        // which ties the expected geometry to that screen's DPI.
        QCOMPARE(win32::screenFromMonitor(MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST)), screenNamed(screen));
        ProbeWindow window;
        QVERIFY(window.OpenTopLevel(L"velmorinpdf", Win32Window::Point(x, y), Win32Window::Size(1280, 720)));
        QCOMPARE(createdGeometry(window.WindowHandle()), expected);
    }

    void monitorOutsideEveryScreen()
    {
        // A point outside every screen gives null with MONITOR_DEFAULTTONULL, and the primary
        // screen with MONITOR_DEFAULTTOPRIMARY.
        QCOMPARE(MonitorFromPoint(POINT{-500, -500}, MONITOR_DEFAULTTONULL), nullptr);
        QCOMPARE(win32::screenFromMonitor(MonitorFromPoint(POINT{-500, -500}, MONITOR_DEFAULTTOPRIMARY)),
                 QGuiApplication::primaryScreen());
    }

    // Window coordinates are device pixels: on a screen of 120 DPI a 1600 x 900 window is a
    // 1280 x 720 widget.
    void coordinatesAreDevicePixels()
    {
        ProbeWindow window;
        QVERIFY(window.OpenTopLevel(L"velmorinpdf", Win32Window::Point(1930, 10), Win32Window::Size(1280, 720)));
        QWidget *widget = win32::widgetFromHandle(window.WindowHandle());
        QCOMPARE(widget->screen(), screenNamed(QStringLiteral("dpi120")));
        QCOMPARE(widget->size(), QSize(1280, 720));
        RECT rect{};
        QVERIFY(GetWindowRect(window.WindowHandle(), &rect));
        // Qt places widgets on whole logical pixels: within a device pixel of the request.
        QVERIFY(qAbs(rect.left - 2412) <= 1);
        QVERIFY(qAbs(rect.top - 12) <= 1);
        QCOMPARE(rect.right - rect.left, 1600);
        QCOMPARE(rect.bottom - rect.top, 900);
    }

    void movingToAnotherDpiSendsDpiChanged()
    {
        ProbeWindow window;
        QVERIFY(window.OpenTopLevel(L"velmorinpdf", Win32Window::Point(10, 10), Win32Window::Size(800, 600)));
        // The window is shown first, so the move below goes through a mapped widget.
        ShowWindow(window.WindowHandle(), SW_SHOWNORMAL);
        window.messages.clear();
        // The messages and calls are cleared here, so the counts below include only what the move
        // causes.
        win32::testing::resetCalls();
        MoveWindow(window.WindowHandle(), 3900, 20, 800, 600, TRUE);
        // The screen change arrives through the event loop, so QTRY_* keeps processing events
        // until it happens.
        QTRY_COMPARE(win32::widgetFromHandle(window.WindowHandle())->screen(), screenNamed(QStringLiteral("dpi144")));
        QTRY_VERIFY(std::any_of(window.messages.begin(), window.messages.end(), [](const auto &entry) {
            // For WM_DPICHANGED the low and high words of wparam carry the new X and Y DPI.
            return entry.first == WM_DPICHANGED && LOWORD(entry.second) == 144 && HIWORD(entry.second) == 144;
        }));
        // One change, one move to the suggested rectangle, which keeps the window's logical size.
        QCOMPARE(std::count_if(window.messages.begin(), window.messages.end(),
                               [](const auto &entry) { return entry.first == WM_DPICHANGED; }),
                 1);
        QCOMPARE(win32::testing::countCalls("SetWindowPos", window.WindowHandle()), 1);
        // At 144 DPI the 800 x 600 client area is 800 / 1.5 = 533.3 logical pixels wide, truncated
        // to 533, and 600 / 1.5 = 400 high.
        QCOMPARE(win32::widgetFromHandle(window.WindowHandle())->size(), QSize(533, 400));
        RECT client = window.ClientArea();
        QCOMPARE(client.right, 800);
        QCOMPARE(client.bottom, 600);
    }
};

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is built, so the variable is set before the
    // application object exists.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + HOST_SCREENS_CONFIG);
    QApplication application(argc, argv);
    DpiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "dpi_test.moc"
