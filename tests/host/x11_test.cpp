// The host window on a real X server (Xvfb): unmapped until the engine's first frame, its title
// exactly its own text although the application sets a display name, and the dark-theme hint of the
// user's colour scheme.

#include "host/host_window.h"
#include "host/win32_window.h"
#include "platform/engine/engine.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_testing.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <unistd.h>

#include <vector>

namespace win32 = velmorin::win32;

namespace {

QString windowIdOf(HWND window)
{
    // The X window id of the widget behind the handle, in the decimal form xprop and xwininfo
    // accept.
    return QString::number(win32::widgetFromHandle(window)->winId());
}

// A property of the window as xprop prints it ("NAME(TYPE) = value"), or empty when it is not set.
QString windowProperty(HWND window, const QString &name)
{
    QProcess xprop;
    // -id selects the window; name is the single property to print.
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), windowIdOf(window), name});
    if (!xprop.waitForFinished(30000))
        return QStringLiteral("<xprop failed>");
    const QString output = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    // Output such as _NET_WM_NAME(UTF8_STRING) = "velmorinpdf" becomes "velmorinpdf" with its
    // quotes. Output without " = ", as for an unset property, gives an empty string.
    const qsizetype equals = output.indexOf(QLatin1String(" = "));
    return equals < 0 ? QString() : output.mid(equals + 3);
}

QString mapState(HWND window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowIdOf(window)});
    if (!xwininfo.waitForFinished(30000))
        return QStringLiteral("<xwininfo failed>");
    for (const QByteArray &line : xwininfo.readAllStandardOutput().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // xwininfo prints lines such as "Map State: IsViewable". The ten characters of the label
        // are cut and the rest trimmed.
        if (trimmed.startsWith("Map State:"))
            return QString::fromLatin1(trimmed.mid(10).trimmed());
    }
    return {};
}

bool open(Win32Window &window)
{
    return window.OpenTopLevel(L"velmorinpdf", Win32Window::Point(10, 10), Win32Window::Size(1280, 720));
}

} // namespace

class X11Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // xprop and xwininfo inspect X windows, so every case requires the xcb platform.
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    // Each case starts from the light scheme.
    void init() { win32::testing::setAppsUseLightTheme(1); }

    void unmappedUntilTheFirstFrame()
    {
        HostWindow window(velmorin::engine::EngineProject(QStringLiteral(HOST_TEST_DATA_DIR).toStdWString()));
        QVERIFY(open(window));
        velmorin::engine::Engine *engine = velmorin::engine::Engine::current();
        QVERIFY(engine);
        // Handles pending events first, so a window mapped too early would already show in
        // xwininfo's answer.
        QCoreApplication::processEvents();
        QCOMPARE(mapState(window.WindowHandle()), QStringLiteral("IsUnMapped"));
        engine->startRootView(new QLabel(QStringLiteral("root")));
        // Mapping follows the first frame asynchronously, so the state is polled.
        QTRY_COMPARE(mapState(window.WindowHandle()), QStringLiteral("IsViewable"));
    }

    void titleIsExactlyTheWindowsText()
    {
        // Qt would otherwise combine this display name into window titles. It is cleared at the
        // end of the case so later cases see none.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("VelmorinPDF"));
        Win32Window window;
        QVERIFY(open(window));
        ShowWindow(window.WindowHandle(), SW_SHOWNORMAL);
        QTRY_COMPARE(mapState(window.WindowHandle()), QStringLiteral("IsViewable"));
        QCOMPARE(windowProperty(window.WindowHandle(), QStringLiteral("_NET_WM_NAME")), QStringLiteral("\"velmorinpdf\""));
        QCOMPARE(windowProperty(window.WindowHandle(), QStringLiteral("WM_NAME")), QStringLiteral("\"velmorinpdf\""));

        // A title set through Qt does not replace it.
        win32::widgetFromHandle(window.WindowHandle())->setWindowTitle(QStringLiteral("VelmorinPDF"));
        // Lets the setWindowTitle request reach the X server before the property is read.
        QCoreApplication::processEvents();
        QCOMPARE(windowProperty(window.WindowHandle(), QStringLiteral("_NET_WM_NAME")), QStringLiteral("\"velmorinpdf\""));
        QGuiApplication::setApplicationDisplayName(QString());
    }

    void darkThemeHint()
    {
        // Set before opening, so the window starts dark.
        win32::testing::setAppsUseLightTheme(0);
        Win32Window window;
        QVERIFY(open(window));
        QCOMPARE(windowProperty(window.WindowHandle(), QStringLiteral("_GTK_THEME_VARIANT")), QStringLiteral("\"dark\""));
        win32::testing::setAppsUseLightTheme(1);
        win32::testing::notifyColorSchemeChanged();
        // After the switch to light the property is removed rather than changed, so xprop finds no
        // value.
        QCOMPARE(windowProperty(window.WindowHandle(), QStringLiteral("_GTK_THEME_VARIANT")), QString());
    }
};

int main(int argc, char **argv)
{
    // A display of its own: the test runs itself again under xvfb-run.
    if (qEnvironmentVariableIsEmpty("VELMORIN_X11_TEST_CHILD")) {
        // Marks the child process, so it runs the tests instead of relaunching.
        setenv("VELMORIN_X11_TEST_CHILD", "1", 1);
        // -a picks a free display number; -s passes the screen geometry to the X server.
        std::vector<char *> arguments{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                      const_cast<char *>("-s"), const_cast<char *>("-screen 0 1920x1080x24")};
        for (int index = 0; index < argc; ++index)
            arguments.push_back(argv[index]);
        arguments.push_back(nullptr);
        execvp("xvfb-run", arguments.data());
        perror("xvfb-run");
        return 2;
    }
    // Forces the xcb platform, which initTestCase then checks.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    X11Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "x11_test.moc"
