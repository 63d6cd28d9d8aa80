// HostWindow with a real engine running a stand-in app.so: the window shows on the engine's first
// frame, once; the plugins are registered before the view becomes the content; the engine sees each
// message first; a missing app.so fails the window.

#include "host/host_window.h"
#include "platform/engine/engine.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_testing.h"

#include <QDir>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace win32 = velmorin::win32;
using velmorin::engine::Engine;
using velmorin::engine::EngineProject;
using win32::testing::countCalls;

namespace {

// The order in which the engine must register the plugins. It is checked both when the view is
// attached and after the window opens.
const std::vector<std::string> pluginOrder = {
    "DocumentDatabasePlugin", "FileDialogsPlugin", "AuthenticationPlugin", "AppCorePlugin",
    "PageRenderingPlugin",    "PrintingPlugin",    "SharingPlugin",        "UrlOpeningPlugin",
};

EngineProject projectFor(const QString &dataDirectory)
{
    EngineProject project(dataDirectory.toStdWString());
    // One non-ASCII argument checks that the app's entry receives the project's arguments as UTF-8
    // text.
    project.setEntrypointArguments({"first.pdf", "ação"});
    return project;
}

bool open(HostWindow &window)
{
    return window.OpenTopLevel(L"velmorinpdf", Win32Window::Point(10, 10), Win32Window::Size(1280, 720));
}

// The stand-in app, loaded by the engine from the same file.
int appEntries()
{
    auto entries = reinterpret_cast<int (*)()>(QLibrary::resolve(QStringLiteral(HOST_TEST_APP), "velmorin_test_app_entries"));
    // Gives -1 when the symbol cannot be resolved, a value no entry count reaches, so tests
    // comparing counts fail instead of calling a null pointer.
    return entries ? entries() : -1;
}

std::vector<std::string> appArguments()
{
    auto arguments = reinterpret_cast<const std::vector<std::string> *(*)()>(
        QLibrary::resolve(QStringLiteral(HOST_TEST_APP), "velmorin_test_app_arguments"));
    // Copies the app's recorded arguments, or returns an empty list when the symbol is missing.
    return arguments ? *arguments() : std::vector<std::string>{};
}

} // namespace

class HostWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Each test starts with no recorded calls, so ShowWindow and SetParent counts belong to it
        // alone.
        win32::testing::resetCalls();
        win32::testing::setAppsUseLightTheme(1);
    }

    void cleanup()
    {
        // Removes the observer so its lambda, which captures the finished test's locals, is not
        // called later. Then it checks that destroying the test's window left no current engine.
        win32::testing::setCallObserver({});
        QCOMPARE(Engine::current(), nullptr);
    }

    void showsOnTheFirstFrameOnly()
    {
        HostWindow window(projectFor(QStringLiteral(HOST_TEST_DATA_DIR)));
        QVERIFY(open(window));
        const HWND handle = window.WindowHandle();
        Engine *engine = Engine::current();
        QVERIFY(engine);
        QVERIFY(!IsWindowVisible(handle));

        // The app's entry runs on the event loop, with the project's arguments; it has not started
        // its root view, so the forced redraw makes no frame and the window stays unmapped.
        const int entriesBefore = appEntries();
        // The entry counter lives in the library and keeps counting across tests, so the test
        // waits for one more than before rather than for a fixed number.
        QTRY_COMPARE(appEntries(), entriesBefore + 1);
        QCOMPARE(appArguments(), (std::vector<std::string>{"first.pdf", "ação"}));
        QCoreApplication::processEvents();
        QCOMPARE(engine->frameCount(), 0);
        QVERIFY(!IsWindowVisible(handle));
        QCOMPARE(countCalls("ShowWindow"), 0);

        // The root view produces the first frame, which maps the window through one ShowWindow
        // with SW_SHOWNORMAL.
        engine->startRootView(new QLabel(QStringLiteral("root")));
        QTRY_VERIFY(IsWindowVisible(handle));
        QCOMPARE(engine->frameCount(), 1);
        const auto shows = win32::testing::callsOf("ShowWindow", handle);
        QCOMPARE(shows.size(), size_t(1));
        QCOMPARE(shows[0].arguments[0], std::intptr_t(SW_SHOWNORMAL));

        // Later frames do not show it again.
        engine->scheduleFrame();
        QTRY_COMPARE(engine->frameCount(), 2);
        QCOMPARE(countCalls("ShowWindow"), 1);
    }

    void pluginsAreRegisteredBeforeTheViewBecomesContent()
    {
        std::optional<std::vector<std::string>> registeredAtAttach;
        // The observer sees each recorded call. When SetParent runs with an engine present, it
        // takes a copy of the plugins registered at that moment.
        win32::testing::setCallObserver([&](const win32::testing::Call &call) {
            if (call.function == "SetParent" && Engine::current())
                registeredAtAttach = Engine::current()->registeredPluginNames();
        });
        HostWindow window(projectFor(QStringLiteral(HOST_TEST_DATA_DIR)));
        QVERIFY(open(window));
        // A value here proves SetParent ran while an engine existed; the comparison then proves
        // all plugins came first and in order.
        QVERIFY(registeredAtAttach);
        QCOMPARE(*registeredAtAttach, pluginOrder);
        QCOMPARE(Engine::current()->registeredPluginNames(), pluginOrder);

        // The content is the engine's view, filling the client area.
        velmorin::engine::View *view = window.GetViewController()->view();
        // The content handle is the view's native window, a child of the top-level window with the
        // same client size.
        QCOMPARE(window.ContentHandle(), static_cast<HWND>(view->nativeWindow()));
        QCOMPARE(GetParent(window.ContentHandle()), window.WindowHandle());
        RECT client = window.ClientArea();
        RECT content{};
        GetClientRect(window.ContentHandle(), &content);
        QCOMPARE(content.right, client.right);
        QCOMPARE(content.bottom, client.bottom);
        QCOMPARE(client.right, 1280);
        QCOMPARE(client.bottom, 720);
    }

    void missingApplicationFailsTheWindow_data()
    {
        QTest::addColumn<QByteArray>("appSo");
        // A null byte array means no app.so is written at all. The next row writes bytes that
        // cannot load as a library.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a library") << QByteArray("not an ELF file");
    }

    void missingApplicationFailsTheWindow()
    {
        QFETCH(QByteArray, appSo);
        QTemporaryDir bundle;
        QVERIFY(bundle.isValid());
        QDir(bundle.path()).mkpath(QStringLiteral("data"));
        if (!appSo.isNull()) {
            QFile file(bundle.filePath(QStringLiteral("data/app.so")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(appSo);
        }
        HostWindow window(projectFor(bundle.filePath(QStringLiteral("data"))));
        QVERIFY(!open(window));
        // A failed open keeps its view controller but has no engine, no content window, and never
        // calls SetParent.
        QVERIFY(window.GetViewController());
        QCOMPARE(window.GetViewController()->engine(), nullptr);
        QCOMPARE(window.ContentHandle(), nullptr);
        QCOMPARE(countCalls("SetParent"), 0);

        // Messages of the hidden window go to the window's own handling only.
        win32::testing::resetCalls();
        // With no engine the message reaches DefWindowProcW exactly once, and processing events
        // still shows nothing.
        QCOMPARE(SendMessageW(window.WindowHandle(), WM_FONTCHANGE, 0, 0), LRESULT(0));
        QCOMPARE(countCalls("DefWindowProcW", window.WindowHandle()), 1);
        QCoreApplication::processEvents();
        QCOMPARE(countCalls("ShowWindow"), 0);
        QVERIFY(!IsWindowVisible(window.WindowHandle()));
    }

    void engineHandledMessageStopsThere()
    {
        HostWindow window(projectFor(QStringLiteral(HOST_TEST_DATA_DIR)));
        QVERIFY(open(window));
        Engine *engine = Engine::current();
        std::vector<unsigned> seen;
        // The hook sees each message before the window does. A value stops handling there and
        // becomes the result; std::nullopt passes the message on.
        engine->setMessageHook([&](void *, unsigned message, std::uintptr_t, std::intptr_t) -> std::optional<std::intptr_t> {
            seen.push_back(message);
            if (message == WM_CLOSE)
                return 42;
            return std::nullopt;
        });
        win32::testing::resetCalls();
        // Because the hook answers WM_CLOSE with 42, the window survives and neither
        // DefWindowProcW nor DestroyWindow runs.
        QCOMPARE(SendMessageW(window.WindowHandle(), WM_CLOSE, 0, 0), LRESULT(42));
        QVERIFY(IsWindow(window.WindowHandle()));
        QCOMPARE(countCalls("DefWindowProcW"), 0);
        QCOMPARE(countCalls("DestroyWindow"), 0);
        QCOMPARE(seen, std::vector<unsigned>{WM_CLOSE});
        // The hook is cleared before the function ends. seen is declared after the window and so
        // is destroyed first, and no message during teardown must reach it.
        engine->setMessageHook({});
    }

    void fontChangeReloadsThenGoesToTheDefault()
    {
        HostWindow window(projectFor(QStringLiteral(HOST_TEST_DATA_DIR)));
        QVERIFY(open(window));
        Engine *engine = Engine::current();
        const int reloadsBefore = engine->fontReloadCount();
        std::optional<int> reloadsAtDefault;
        win32::testing::setCallObserver([&](const win32::testing::Call &call) {
            // Captures the reload count at the moment the default procedure gets WM_FONTCHANGE,
            // which shows the reload happened before the default handling, not after.
            if (call.function == "DefWindowProcW" && call.arguments[0] == WM_FONTCHANGE)
                reloadsAtDefault = engine->fontReloadCount();
        });
        QCOMPARE(SendMessageW(window.WindowHandle(), WM_FONTCHANGE, 0, 0), LRESULT(0));
        // One WM_FONTCHANGE causes exactly one font reload.
        QCOMPARE(engine->fontReloadCount(), reloadsBefore + 1);
        QCOMPARE(reloadsAtDefault, std::optional<int>(reloadsBefore + 1));
    }

    void activationKeepsTheFocusOfATextField()
    {
        HostWindow window(projectFor(QStringLiteral(HOST_TEST_DATA_DIR)));
        QVERIFY(open(window));
        Engine *engine = Engine::current();
        auto *root = new QWidget;
        auto *layout = new QVBoxLayout(root);
        auto *field = new QLineEdit(root);
        layout->addWidget(field);
        engine->startRootView(root);
        QTRY_VERIFY(IsWindowVisible(window.WindowHandle()));
        field->setFocus();
        QCOMPARE(field->window()->focusWidget(), field);
        // Activating the window must leave keyboard focus on the field that had it.
        SendMessageW(window.WindowHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
        QCOMPARE(field->window()->focusWidget(), field);
    }

    void titleStaysTheWindowsOwn()
    {
        HostWindow window(projectFor(QStringLiteral(HOST_TEST_DATA_DIR)));
        QVERIFY(open(window));
        Engine *engine = Engine::current();
        auto *root = new QLabel(QStringLiteral("root"));
        engine->startRootView(root);
        QTRY_VERIFY(IsWindowVisible(window.WindowHandle()));
        // The root view names the application; the window keeps its own text.
        root->window()->setWindowTitle(QStringLiteral("VelmorinPDF"));
        // The title set on the root view's window is not kept; it stays the text passed to
        // OpenTopLevel.
        QCOMPARE(root->window()->windowTitle(), QStringLiteral("velmorinpdf"));
        WCHAR text[64] = {};
        // GetWindowTextW returns the length without the terminating null: the eleven characters of
        // that title.
        QCOMPARE(GetWindowTextW(window.WindowHandle(), text, 64), 11);
        QCOMPARE(QString::fromWCharArray(text), QStringLiteral("velmorinpdf"));
    }

    void closingReleasesTheEngine()
    {
        HostWindow window(projectFor(QStringLiteral(HOST_TEST_DATA_DIR)));
        QVERIFY(open(window));
        QVERIFY(Engine::current());
        const HWND handle = window.WindowHandle();
        // The default handling of WM_CLOSE destroys the window, drops the view controller and its
        // engine, and does not post a quit message.
        QCOMPARE(SendMessageW(handle, WM_CLOSE, 0, 0), LRESULT(0));
        QVERIFY(!IsWindow(handle));
        QCOMPARE(window.GetViewController(), nullptr);
        QCOMPARE(Engine::current(), nullptr);
        QCOMPARE(countCalls("PostQuitMessage"), 0);
    }
};

// QTEST_MAIN builds a full QApplication, which the widgets these tests create need.
QTEST_MAIN(HostWindowTest)
#include "host_window_test.moc"
