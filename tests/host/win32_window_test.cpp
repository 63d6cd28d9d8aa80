// Win32Window's message table, window class and title bar, on the Windows-API layer over Qt.

#include "host/win32_window.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_testing.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

namespace win32 = velmorin::win32;
using win32::testing::countCalls;

// Lets the data tables carry optional values, including the empty "missing" row.
Q_DECLARE_METATYPE(std::optional<DWORD>)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// A Win32Window that counts its hooks and records the messages that reach it.
class ProbeWindow : public Win32Window
{
public:
    // Counts OnCreated calls; created reaches 2 after a second open of the same object.
    int created = 0;
    int destroying = 0;
    // Returned from OnCreated; false makes OpenTopLevel fail.
    bool createResult = true;
    // Every message reaching HandleMessage, in arrival order, recorded before the base class
    // handles it.
    std::vector<UINT> messages;

    // SendMessageW is synchronous, so the handler has run and its result is returned before Send
    // returns.
    LRESULT Send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0)
    {
        return SendMessageW(WindowHandle(), message, wparam, lparam);
    }

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override
    {
        messages.push_back(message);
        return Win32Window::HandleMessage(window, message, wparam, lparam);
    }
    bool OnCreated() override
    {
        ++created;
        return createResult;
    }
    void OnDestroying() override { ++destroying; }
};

bool open(Win32Window &window)
{
    return window.OpenTopLevel(L"velmorinpdf", Win32Window::Point(10, 10), Win32Window::Size(1280, 720));
}

bool classRegistered()
{
    WNDCLASSW windowClass{};
    // Asks the layer whether the HOST_WIN32_WINDOW class is registered for this module. cleanup
    // relies on this to check that no registration outlives a case's windows.
    return GetClassInfoW(GetModuleHandleW(nullptr), L"HOST_WIN32_WINDOW", &windowClass) != FALSE;
}

// Takes a posted quit message off the queue, if there is one.
bool takeQuit()
{
    MSG message{};
    // Only WM_QUIT is examined and removed; other queued messages stay on the queue.
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && message.message == WM_QUIT;
}

} // namespace

class Win32WindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Starts each case with an empty call log and a light scheme. It also drains quit messages a
    // previous case may have posted, so takeQuit and the GetMessageW loop see only this case's
    // quit messages.
    void init()
    {
        win32::testing::resetCalls();
        win32::testing::setAppsUseLightTheme(1);
        while (takeQuit()) {
        }
    }

    void cleanup()
    {
        // Clears any observer, then checks that the class was unregistered once every window
        // object of the case is gone.
        win32::testing::setCallObserver({});
        QVERIFY(!classRegistered());
    }

    void opensHidden()
    {
        ProbeWindow window;
        QVERIFY(open(window));
        QVERIFY(window.WindowHandle());
        QCOMPARE(window.created, 1);
        QVERIFY(!IsWindowVisible(window.WindowHandle()));
        // Opening makes no ShowWindow call, and the window stays invisible.
        QCOMPARE(countCalls("ShowWindow"), 0);
        QWidget *widget = win32::widgetFromHandle(window.WindowHandle());
        QVERIFY(widget);
        QCOMPARE(widget->windowTitle(), QStringLiteral("velmorinpdf"));
        // The class's icon: the program's icon resource 101.
        QVERIFY(!widget->windowIcon().isNull());
    }

    void failedOnCreatedFailsOpen()
    {
        ProbeWindow window;
        window.createResult = false;
        QVERIFY(!open(window));
        // The hidden window lives until the object goes.
        QVERIFY(IsWindow(window.WindowHandle()));
        QVERIFY(!IsWindowVisible(window.WindowHandle()));
    }

    void sizeAndActivateBeforeContent_data()
    {
        QTest::addColumn<UINT>("message");
        QTest::addColumn<WPARAM>("wparam");
        QTest::newRow("WM_SIZE") << UINT(WM_SIZE) << WPARAM(SIZE_RESTORED);
        QTest::newRow("WM_ACTIVATE") << UINT(WM_ACTIVATE) << WPARAM(WA_ACTIVE);
    }

    void sizeAndActivateBeforeContent()
    {
        QFETCH(UINT, message);
        QFETCH(WPARAM, wparam);
        ProbeWindow window;
        QVERIFY(open(window));
        // Reset after opening, so calls made during creation are not counted.
        win32::testing::resetCalls();
        // With no content attached, both messages return 0 without moving, focusing, or passing
        // the message on to DefWindowProcW.
        QCOMPARE(window.Send(message, wparam, MAKELPARAM(100, 100)), LRESULT(0));
        QCOMPARE(countCalls("MoveWindow"), 0);
        QCOMPARE(countCalls("SetFocus"), 0);
        QCOMPARE(countCalls("DefWindowProcW"), 0);
    }

    void contentFillsTheClientAreaAndHasTheFocus()
    {
        ProbeWindow window;
        QVERIFY(open(window));
        auto *content = new QWidget;
        content->setFocusPolicy(Qt::StrongFocus);
        const HWND contentHandle = win32::handleFromWidget(content);
        // AttachContent reparents the content under the window, sizes it to the client area and
        // gives it focus, as the checks below confirm.
        window.AttachContent(contentHandle);
        QCOMPARE(GetParent(contentHandle), window.WindowHandle());
        RECT client = window.ClientArea();
        RECT contentRect{};
        GetClientRect(contentHandle, &contentRect);
        QCOMPARE(contentRect.right, client.right);
        QCOMPARE(contentRect.bottom, client.bottom);
        QCOMPARE(content->window()->focusWidget(), content);

        // A new client size reaches the content on WM_SIZE.
        MoveWindow(window.WindowHandle(), 10, 10, 800, 600, TRUE);
        QCOMPARE(window.Send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)), LRESULT(0));
        GetClientRect(contentHandle, &contentRect);
        QCOMPARE(contentRect.right, 800);
        QCOMPARE(contentRect.bottom, 600);
        // So does a resize by the window system, which arrives as WM_SIZE.
        ShowWindow(window.WindowHandle(), SW_SHOWNORMAL);
        win32::widgetFromHandle(window.WindowHandle())->resize(640, 400);
        // The resize reaches the content through the event loop, so QTRY_COMPARE polls until it
        // catches up.
        QTRY_COMPARE(content->size(), QSize(640, 400));

        // Destroying the window lets the content go; its owner deletes it.
        window.CloseTopLevel();
        QVERIFY(IsWindow(contentHandle));
        delete content;
    }

    void activateKeepsAFocusInsideTheContent()
    {
        ProbeWindow window;
        QVERIFY(open(window));
        ShowWindow(window.WindowHandle(), SW_SHOWNORMAL);
        QWidget content;
        window.AttachContent(win32::handleFromWidget(&content));
        auto *field = new QWidget(&content);
        field->setFocusPolicy(Qt::StrongFocus);
        field->show();
        field->setFocus();
        QCOMPARE(content.window()->focusWidget(), field);

        // Focus already on a child of the content stays there on activation.
        window.Send(WM_ACTIVATE, WA_ACTIVE);
        QCOMPARE(content.window()->focusWidget(), field);

        // A focus outside the content moves into it.
        auto *outside = new QWidget(win32::widgetFromHandle(window.WindowHandle()));
        outside->setFocusPolicy(Qt::StrongFocus);
        outside->show();
        outside->setFocus();
        QCOMPARE(content.window()->focusWidget(), outside);
        // Focus sits on a widget outside the content, so activation moves it to the content widget
        // itself rather than back to field.
        window.Send(WM_ACTIVATE, WA_ACTIVE);
        QCOMPARE(content.window()->focusWidget(), &content);
        window.CloseTopLevel();
        // Children the window did not make outlive it; their owner deletes them.
        QVERIFY(IsWindow(win32::handleFromWidget(outside)));
        delete outside;
    }

    void destroyPostsQuitOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("quitWhenClosed false") << false;
        QTest::newRow("quitWhenClosed true") << true;
    }

    void destroyPostsQuitOnlyWhenAsked()
    {
        QFETCH(bool, quit);
        ProbeWindow window;
        QVERIFY(open(window));
        // Set before CloseTopLevel, whose destruction decides whether a quit is posted.
        window.SetQuitWhenClosed(quit);
        const HWND handle = window.WindowHandle();
        window.CloseTopLevel();
        QVERIFY(!IsWindow(handle));
        QCOMPARE(window.WindowHandle(), nullptr);
        // The check asks only for at least one OnDestroying call.
        QVERIFY(window.destroying >= 1);
        QCOMPARE(countCalls("PostQuitMessage"), quit ? 1 : 0);
        // A WM_QUIT is waiting on the queue exactly when quit was requested.
        QCOMPARE(takeQuit(), quit);
    }

    void closingTheWindowEndsTheLoop()
    {
        ProbeWindow window;
        QVERIFY(open(window));
        window.SetQuitWhenClosed(true);
        QWidget *widget = win32::widgetFromHandle(window.WindowHandle());
        // ShowWindow returns FALSE because the window was hidden until this call.
        QVERIFY(ShowWindow(window.WindowHandle(), SW_SHOWNORMAL) == FALSE);
        // The user's close request: the window is destroyed from the loop, not inside Qt's event.
        QTimer::singleShot(0, widget, [widget] { widget->close(); });
        MSG message{};
        int dispatched = 0;
        // GetMessageW returns 0 on WM_QUIT, ending the loop with message holding the quit and its
        // wParam.
        while (GetMessageW(&message, nullptr, 0, 0)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            ++dispatched;
        }
        QCOMPARE(message.message, UINT(WM_QUIT));
        QCOMPARE(message.wParam, WPARAM(0));
        // Exactly one message is dispatched before the quit arrives.
        QCOMPARE(dispatched, 1);
        QCOMPARE(window.WindowHandle(), nullptr);
        QVERIFY(window.destroying >= 1);
    }

    void secondOpenDestroysTheFirstWindow()
    {
        ProbeWindow window;
        QVERIFY(open(window));
        const HWND first = window.WindowHandle();
        window.SetQuitWhenClosed(true);
        // A second OpenTopLevel on the same object destroys the first window. Because
        // quitWhenClosed is true, that destruction posts the quit that is taken off below.
        QVERIFY(open(window));
        QVERIFY(!IsWindow(first));
        QVERIFY(IsWindow(window.WindowHandle()));
        QVERIFY(window.WindowHandle() != first);
        QVERIFY(window.destroying >= 1);
        QCOMPARE(window.created, 2);
        QCOMPARE(countCalls("PostQuitMessage"), 1);
        QVERIFY(takeQuit());
        // Registered once while it stays registered.
        QCOMPARE(countCalls("RegisterClassW"), 1);
        // Reset so that destroying the window at the end of the case posts no quit.
        window.SetQuitWhenClosed(false);
    }

    void classLivesAsLongAsAnObject()
    {
        {
            // Both objects share one registration: the class survives closing first and goes only
            // when the last object is destroyed at the end of this scope.
            ProbeWindow first;
            ProbeWindow second;
            QVERIFY(open(first));
            QVERIFY(open(second));
            QVERIFY(classRegistered());
            first.CloseTopLevel();
            QVERIFY(classRegistered());
        }
        QVERIFY(!classRegistered());
        // A later window registers it again.
        ProbeWindow again;
        QVERIFY(open(again));
        QVERIFY(classRegistered());
        // The count covers the whole case, so 2 means one registration shared by first and second
        // plus one for again.
        QCOMPARE(countCalls("RegisterClassW"), 2);
    }

    void objectWithoutWindowStillUnregisters()
    {
        {
            ProbeWindow window;
            window.createResult = false;
            // Even after a failed open, destroying the object unregisters the class.
            QVERIFY(!open(window));
        }
        QVERIFY(!classRegistered());
    }

    void titleBarFollowsTheColorScheme_data()
    {
        QTest::addColumn<std::optional<DWORD>>("appsUseLightTheme");
        QTest::addColumn<std::optional<int>>("dark");
        // Only a value of 0 asks for dark, and any non-zero value is light. A missing value means
        // no DwmSetWindowAttribute call and no theme variant.
        QTest::newRow("0: dark") << std::optional<DWORD>(0) << std::optional<int>(1);
        QTest::newRow("1: light") << std::optional<DWORD>(1) << std::optional<int>(0);
        QTest::newRow("2: light") << std::optional<DWORD>(2) << std::optional<int>(0);
        QTest::newRow("missing: unchanged") << std::optional<DWORD>() << std::optional<int>();
    }

    void titleBarFollowsTheColorScheme()
    {
        QFETCH(std::optional<DWORD>, appsUseLightTheme);
        QFETCH(std::optional<int>, dark);
        win32::testing::setAppsUseLightTheme(appsUseLightTheme);
        ProbeWindow window;
        QVERIFY(open(window));
        const auto calls = win32::testing::callsOf("DwmSetWindowAttribute", window.WindowHandle());
        if (!dark) {
            QCOMPARE(calls.size(), size_t(0));
            QCOMPARE(win32::testing::themeVariant(window.WindowHandle()), std::string());
            return;
        }
        QCOMPARE(calls.size(), size_t(1));
        // The second argument carries this row's dark flag.
        QCOMPARE(calls[0].arguments, (std::vector<std::intptr_t>{20, *dark}));
        // The theme variant is "dark" only when dark is 1; light leaves it empty.
        QCOMPARE(win32::testing::themeVariant(window.WindowHandle()), std::string(*dark ? "dark" : ""));
    }

    void colorSchemeChangeReappliesTheTheme()
    {
        ProbeWindow window;
        QVERIFY(open(window));
        QCOMPARE(win32::testing::themeVariant(window.WindowHandle()), std::string());
        win32::testing::setAppsUseLightTheme(0);
        // The change arrives as WM_DWMCOLORIZATIONCOLORCHANGED. The window then reads the value
        // again and applies it, a second DwmSetWindowAttribute call after the one made at open.
        win32::testing::notifyColorSchemeChanged();
        QCOMPARE(window.messages.back(), UINT(WM_DWMCOLORIZATIONCOLORCHANGED));
        QCOMPARE(win32::testing::themeVariant(window.WindowHandle()), std::string("dark"));
        const auto calls = win32::testing::callsOf("DwmSetWindowAttribute", window.WindowHandle());
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls.back().arguments, (std::vector<std::intptr_t>{20, 1}));
    }

    void dpiChangeTakesTheSuggestedRectangle()
    {
        ProbeWindow window;
        QVERIFY(open(window));
        // Left 40, top 50, right 1640, bottom 900 + 50. SetWindowPos receives position 40,50 and
        // size 1640 - 40 = 1600 by 950 - 50 = 900, without changing z-order or activation.
        RECT suggested{40, 50, 40 + 1600, 50 + 900};
        QCOMPARE(window.Send(WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested)), LRESULT(0));
        const auto calls = win32::testing::callsOf("SetWindowPos", window.WindowHandle());
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].arguments,
                 (std::vector<std::intptr_t>{40, 50, 1600, 900, SWP_NOZORDER | SWP_NOACTIVATE}));
        RECT client = window.ClientArea();
        // ClientArea afterwards reports the suggested width and height.
        QCOMPARE(client.right, 1600);
        QCOMPARE(client.bottom, 900);
    }

    void otherMessagesGoToTheDefaultProcedure()
    {
        ProbeWindow window;
        QVERIFY(open(window));
        win32::testing::resetCalls();
        // An unhandled message goes to DefWindowProcW exactly once, with the message number as its
        // first recorded argument.
        window.Send(WM_USER + 7);
        const auto calls = win32::testing::callsOf("DefWindowProcW", window.WindowHandle());
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].arguments[0], std::intptr_t(WM_USER + 7));
    }

    void fontDatabaseChangeReachesTheWindow()
    {
        ProbeWindow window;
        QVERIFY(open(window));
        window.messages.clear();
        // Qt's fontDatabaseChanged signal reaches the window as WM_FONTCHANGE and as no other
        // message.
        emit qGuiApp->fontDatabaseChanged();
        QCOMPARE(window.messages, std::vector<UINT>{WM_FONTCHANGE});
    }
};

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(Win32WindowTest)
#include "win32_window_test.moc"
