// Window classes, windows and the thread's message queue over Qt widgets.

#include "platform/win32/win32.h"

#include "platform/win32/win32_private.h"
#include "platform/win32/win32_testing.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMutex>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using velmorin::win32::detail::record;

namespace {

// A registered window class as this layer keeps it: its own copy of the caller's description and
// the atom handed out for it.
struct RegisteredClass
{
    // Copied from the caller at registration, except that lpszClassName is redirected to the map
    // key and lpszMenuName is cleared, so GetClassInfoW never hands back the caller's own
    // pointers.
    WNDCLASSW windowClass{};
    ATOM atom = 0;
};

// Keyed by the class name; a node's key keeps lpszClassName valid.
std::map<std::wstring, RegisteredClass> &classes()
{
    // Allocated once and never freed, so the registry is still usable from code that runs while
    // static objects are being destroyed.
    static auto *registry = new std::map<std::wstring, RegisteredClass>;
    return *registry;
}

// Atoms are handed out in order from this value, one per successful RegisterClassW; an atom is not
// handed out again after its class is unregistered.
ATOM g_nextAtom = 0xC000;

class TopLevelWindow;

// Per-handle state of one window of this layer, owned by the windows() map and dropped when
// DestroyWindow (or a refused WM_NCCREATE) erases the handle.
struct WindowRecord
{
    TopLevelWindow *widget = nullptr;
    // Taken from the class when the window is made; SendMessageW calls it directly for every
    // message to this handle.
    WNDPROC procedure = nullptr;
    // UnregisterClassW compares this against the class name to refuse while any window of the
    // class exists.
    std::wstring className;
    // The GWLP_USERDATA slot; zero until SetWindowLongPtrW changes it.
    LONG_PTR userData = 0;
    DWORD style = 0;
    // Set as soon as destruction starts: a second DestroyWindow on the same handle returns FALSE,
    // and broadcastToTopLevels skips the window.
    bool destroying = false;
    // The text GetWindowTextW reports, kept apart from Qt's window title.
    QString title;
    // Read back by testing::themeVariant; setThemeVariant keeps it in step with the X11 hint.
    bool dark = false;
};

// The windows of this layer by handle. Their handles are odd numbers that are never reused, so a
// stale handle stays invalid; any other widget's handle is its address (always even).
std::map<std::uintptr_t, std::unique_ptr<WindowRecord>> &windows()
{
    static auto *registry = new std::map<std::uintptr_t, std::unique_ptr<WindowRecord>>;
    return *registry;
}

// The reverse of windows(): widget to odd handle. handleOf uses it to answer with the odd handle,
// and liveWidget uses it to refuse a widget of this layer named by its raw address.
std::unordered_map<const QWidget *, HWND> &handlesOfWidgets()
{
    static auto *handles = new std::unordered_map<const QWidget *, HWND>;
    return *handles;
}

// Starts odd and newHandle adds 2, so every handle stays odd: 0x10001, 0x10003, 0x10005 and so on.
std::uintptr_t g_nextHandle = 0x10001;

HWND newHandle()
{
    const std::uintptr_t handle = g_nextHandle;
    g_nextHandle += 2;
    return reinterpret_cast<HWND>(handle);
}

// Null for any handle this layer did not make or has already destroyed.
WindowRecord *recordOf(HWND window)
{
    auto &all = windows();
    auto it = all.find(reinterpret_cast<std::uintptr_t>(window));
    return it == all.end() ? nullptr : it->second.get();
}

// A widget of this layer answers with its odd handle; any other widget with its own address.
HWND handleOf(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    auto &handles = handlesOfWidgets();
    auto it = handles.find(widget);
    return it != handles.end() ? it->second : reinterpret_cast<HWND>(const_cast<QWidget *>(widget));
}

// Declared ahead because TopLevelWindow is defined further down.
QWidget *widgetOf(const WindowRecord *record);

// A window handle that is not one of ours is valid while its widget lives.
QWidget *liveWidget(HWND window)
{
    if (!window)
        return nullptr;
    if (WindowRecord *own = recordOf(window))
        return widgetOf(own);
    // An odd handle without a record is one of ours already destroyed; it is refused without being
    // treated as an address.
    if (reinterpret_cast<std::uintptr_t>(window) & 1)
        return nullptr;
    auto *candidate = reinterpret_cast<QWidget *>(window);
    // Without an application there is nothing to check against. A widget of this layer named by
    // its address is refused, so only its odd handle names it.
    if (!qApp || handlesOfWidgets().count(candidate))
        return nullptr;
    // The candidate is only compared against Qt's list of existing widgets, so an address whose
    // widget is gone gives null rather than being used.
    const QWidgetList all = QApplication::allWidgets();
    return all.contains(candidate) ? candidate : nullptr;
}

// Same as liveWidget, but sets ERROR_INVALID_WINDOW_HANDLE for the caller's GetLastError when the
// handle is not live.
QWidget *liveWidgetOrError(HWND window)
{
    QWidget *widget = liveWidget(window);
    if (!widget)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return widget;
}

// Falls back to 1 when Qt reports a ratio that is zero or negative, so the divisions in toLogical
// stay finite.
qreal ratioOf(const QWidget *widget)
{
    const qreal ratio = widget->devicePixelRatioF();
    return ratio > 0 ? ratio : 1.0;
}

// A screen's area in device pixels: Qt keeps each screen's top-left corner in both coordinate
// systems and scales the size.
QRect nativeGeometry(const QScreen *screen)
{
    // For example, a screen at (1920, 0) with a logical size of 1280x720 and a ratio of 1.5 gives
    // a native area at (1920, 0) of 1920x1080.
    const QRect logical = screen->geometry();
    const qreal ratio = screen->devicePixelRatio();
    return QRect(logical.topLeft(), QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)));
}

// The first screen whose native area contains the point wins outright; otherwise the nearest
// screen is tracked by squared distance to its area, and the flags decide whether it is used.
QScreen *screenAtNative(QPoint point, DWORD flags)
{
    QScreen *nearest = nullptr;
    qint64 nearestDistance = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect area = nativeGeometry(screen);
        if (area.contains(point))
            return screen;
        // Distance outside the area along x, zero when x is within it: a point at x 100 beside an
        // area starting at 200 gives 100.
        const qint64 dx = point.x() < area.left() ? area.left() - point.x()
                          : point.x() > area.right() ? point.x() - area.right()
                                                     : 0;
        const qint64 dy = point.y() < area.top() ? area.top() - point.y()
                          : point.y() > area.bottom() ? point.y() - area.bottom()
                                                      : 0;
        // Squared distances order the screens just as real distances would, and qint64 keeps the
        // squares from overflowing.
        const qint64 distance = dx * dx + dy * dy;
        // On a tie the earlier screen in Qt's list is kept.
        if (!nearest || distance < nearestDistance) {
            nearest = screen;
            nearestDistance = distance;
        }
    }
    // Reached only when no screen contains the point. The nearest screen is used only with
    // MONITOR_DEFAULTTONEAREST; any flag other than these two gives null.
    switch (flags) {
    case MONITOR_DEFAULTTONEAREST:
        return nearest;
    case MONITOR_DEFAULTTOPRIMARY:
        return QGuiApplication::primaryScreen();
    default:
        return nullptr;
    }
}

// Scales only the offset from the screen's top-left corner, which is shared by both systems: with
// origin (1920, 0) and ratio 1.5, native (2220, 300) becomes logical (2120, 200). Without a screen
// the point is returned unchanged.
QPoint nativeToLogical(QPoint point, const QScreen *screen)
{
    if (!screen)
        return point;
    const QPoint origin = screen->geometry().topLeft();
    const qreal ratio = screen->devicePixelRatio();
    return origin + QPoint(qRound((point.x() - origin.x()) / ratio), qRound((point.y() - origin.y()) / ratio));
}

// The inverse of nativeToLogical: logical (2120, 200) on that screen becomes native (2220, 300).
QPoint logicalToNative(QPoint point, const QScreen *screen)
{
    if (!screen)
        return point;
    const QPoint origin = screen->geometry().topLeft();
    const qreal ratio = screen->devicePixelRatio();
    return origin + QPoint(qRound((point.x() - origin.x()) * ratio), qRound((point.y() - origin.y()) * ratio));
}

// Rounds to the nearest pixel: 101 device pixels at 1.5 give 67 logical pixels, and toNative turns
// 67 back into 101.
int toLogical(int pixels, qreal ratio)
{
    return qRound(pixels / ratio);
}

int toNative(int pixels, qreal ratio)
{
    return qRound(pixels * ratio);
}

// Places a top-level widget: (x, y) is where its frame goes, (width, height) its client size, all
// in device pixels of the screen under (x, y).
// What to change of a window's place.
struct Placement
{
    // Each part has its own flag, so SetWindowPos with SWP_NOMOVE or SWP_NOSIZE and
    // CreateWindowExW with CW_USEDEFAULT leave that part alone.
    bool move = false;
    QPoint position;
    bool resize = false;
    QSize size;
};

void placeTopLevel(QWidget *widget, const Placement &placement)
{
    // The target screen is chosen from the new position in device pixels; without a move the
    // widget's current screen is used.
    QScreen *screen = placement.move ? screenAtNative(placement.position, MONITOR_DEFAULTTONEAREST) : widget->screen();
    // A hidden window takes the screen (and with it the device pixel ratio) of its new place; a
    // visible one is moved there by the window system.
    if (placement.move && screen && screen != widget->screen() && !widget->isVisible())
        widget->setScreen(screen);
    // The size is converted with the ratio of the screen the window is going to, not the one it
    // leaves.
    const qreal ratio = screen ? screen->devicePixelRatio() : ratioOf(widget);
    if (placement.move)
        widget->move(nativeToLogical(placement.position, screen));
    if (placement.resize) {
        // Negative sizes are clamped to zero before Qt sees them.
        widget->resize(std::max(0, toLogical(placement.size.width(), ratio)),
                       std::max(0, toLogical(placement.size.height(), ratio)));
    }
}

// A child's coordinates are relative to its parent, so they are only scaled by the parent's ratio,
// with no screen origin involved.
void placeChild(QWidget *widget, const Placement &placement)
{
    const qreal ratio = ratioOf(widget->parentWidget() ? widget->parentWidget() : widget);
    if (placement.move)
        widget->move(toLogical(placement.position.x(), ratio), toLogical(placement.position.y(), ratio));
    if (placement.resize) {
        widget->resize(std::max(0, toLogical(placement.size.width(), ratio)),
                       std::max(0, toLogical(placement.size.height(), ratio)));
    }
}

void place(QWidget *widget, const Placement &placement)
{
    if (widget->isWindow())
        placeTopLevel(widget, placement);
    else
        placeChild(widget, placement);
}

// The top-level window of a window class: Qt's events become the class's window messages.
class TopLevelWindow : public QWidget
{
public:
    // Made for every window of this layer; with a parent it is an ordinary child widget, without
    // one CreateWindowExW turns it into a top-level window.
    TopLevelWindow(QWidget *parent, HWND handle)
        : QWidget(parent)
        , m_handle(handle)
    {
        // Qt never deletes the widget on close; it is deleted only by DestroyWindow or by a
        // refused WM_NCCREATE.
        setAttribute(Qt::WA_DeleteOnClose, false);
    }

    HWND handle() const { return m_handle; }
    // DestroyWindow reads this to defer deletion while the widget is still handling one of its own
    // events.
    bool insideEvent() const { return m_eventDepth > 0; }

    // m_title is what event() restores whenever anything else changes the Qt title.
    void setFixedTitle(const QString &title)
    {
        m_title = title;
        setWindowTitle(title);
        velmorin::win32::detail::applyX11Title(this, title);
    }

    // Follows the screen the window is on, and that screen's DPI.
    void watchScreen()
    {
        // Starts from the current screen, so a check right after creation sends no WM_DPICHANGED
        // unless the DPI has really changed.
        m_dpi = velmorin::win32::detail::dpiOfScreen(screen());
        // windowHandle() exists only once the native window does, which is why CreateWindowExW
        // calls winId() before watchScreen().
        if (QWindow *native = windowHandle()) {
            connect(native, &QWindow::screenChanged, this, [this](QScreen *) { followScreen(); });
        }
        followScreen();
    }

protected:
    bool event(QEvent *event) override
    {
        // Counts nesting, since the procedure called from here can trigger further events on the
        // same widget.
        ++m_eventDepth;
        bool result = false;
        switch (event->type()) {
        case QEvent::Close:
            // The close request becomes a posted WM_CLOSE, so that the window is destroyed from the
            // message loop and not inside its own event handler.
            event->ignore();
            // DefWindowProcW answers WM_CLOSE with DestroyWindow, so a procedure that passes it on
            // closes the window from the message loop.
            PostMessageW(handle(), WM_CLOSE, 0, 0);
            result = true;
            break;
        case QEvent::WindowActivate:
            result = QWidget::event(event);
            // Qt's handling runs first, so the procedure sees the widget already active.
            send(WM_ACTIVATE, WA_ACTIVE, 0);
            break;
        case QEvent::WindowDeactivate:
            result = QWidget::event(event);
            send(WM_ACTIVATE, WA_INACTIVE, 0);
            break;
        case QEvent::Resize: {
            result = QWidget::event(event);
            const qreal ratio = ratioOf(this);
            // The size goes out in device pixels: 800x600 logical at a ratio of 1.25 is sent as
            // 1000x750.
            const WPARAM kind = isMinimized() ? SIZE_MINIMIZED : isMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED;
            send(WM_SIZE, kind, MAKELPARAM(toNative(width(), ratio), toNative(height(), ratio)));
            break;
        }
        case QEvent::WindowTitleChange:
            // Restoring the title raises this event once more, but then the titles match and
            // nothing is set again.
            result = QWidget::event(event);
            // The window's text changes only through SetWindowTextW.
            if (windowTitle() != m_title)
                setWindowTitle(m_title);
            velmorin::win32::detail::applyX11Title(this, m_title);
            break;
        // A screen change only queues a check; the actual comparison happens in checkDpi once the
        // move has settled.
        case QEvent::ScreenChangeInternal:
            result = QWidget::event(event);
            scheduleDpiCheck();
            break;
        default:
            result = QWidget::event(event);
            break;
        }
        --m_eventDepth;
        return result;
    }

private:
    // Once DestroyWindow has erased the record, events raised by hiding or deleting the widget no
    // longer reach the procedure.
    void send(UINT message, WPARAM wparam, LPARAM lparam)
    {
        if (recordOf(handle()))
            SendMessageW(handle(), message, wparam, lparam);
    }

    // Only the current screen's DPI signal stays connected: the old connection is dropped before
    // the new one is made.
    void followScreen()
    {
        if (m_screenConnection)
            disconnect(m_screenConnection);
        if (QScreen *current = screen())
            m_screenConnection =
                connect(current, &QScreen::logicalDotsPerInchChanged, this, [this] { scheduleDpiCheck(); });
        scheduleDpiCheck();
    }

    // Qt moves a window to another screen in steps; the DPI is compared once it has settled.
    void scheduleDpiCheck()
    {
        // Several requests before the queued call runs collapse into one check.
        if (m_dpiCheckPending)
            return;
        m_dpiCheckPending = true;
        // The widget is the context object, so Qt drops the queued call if the widget is deleted
        // first.
        QMetaObject::invokeMethod(this, [this] {
            m_dpiCheckPending = false;
            checkDpi();
        }, Qt::QueuedConnection);
    }

    void checkDpi()
    {
        const UINT dpi = velmorin::win32::detail::dpiOfScreen(screen());
        if (dpi == m_dpi)
            return;
        m_dpi = dpi;
        // The suggested rectangle keeps the window's logical size at the new DPI: where Qt has
        // put it already.
        RECT suggested{};
        // Read after Qt has moved the window, so the rectangle already reflects its new place.
        GetWindowRect(handle(), &suggested);
        // The rectangle is a local, valid only while this synchronous send runs.
        send(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    }

    HWND m_handle;
    QString m_title;
    // The DPI last reported to the procedure; checkDpi sends WM_DPICHANGED only when it differs.
    UINT m_dpi = 96;
    bool m_dpiCheckPending = false;
    int m_eventDepth = 0;
    // Connection to the current screen's DPI signal, replaced by followScreen.
    QMetaObject::Connection m_screenConnection;
};

QWidget *widgetOf(const WindowRecord *record)
{
    return record->widget;
}

// Watches what the desktop tells every top-level window about.
void watchDesktopOnce()
{
    // Connected once per process; if no application exists yet, a later call tries again.
    static bool watching = false;
    if (watching || !qApp)
        return;
    watching = true;
    // Every font change is passed on as WM_FONTCHANGE to all live top-level windows of this layer.
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp,
                     [] { velmorin::win32::detail::broadcastToTopLevels(WM_FONTCHANGE, 0, 0); });
}

// --- the thread's message queue ---

struct MessageQueue
{
    // PostMessageW and PostQuitMessage may run on other threads, so every access to the queue is
    // taken under this lock.
    QMutex mutex;
    std::deque<MSG> messages;
    // The quit request lives outside the deque: takeMessage hands it out only when no matching
    // posted message is left, and a later PostQuitMessage overwrites the code.
    bool quitPosted = false;
    int quitCode = 0;
};

MessageQueue &queue()
{
    // Never freed, like the registries above.
    static auto *instance = new MessageQueue;
    return *instance;
}

// The loop GetMessageW runs while the queue is empty; touched on the UI thread only.
QPointer<QEventLoop> g_waitingLoop;

// g_waitingLoop may only be touched on the UI thread, so a post from another thread queues the
// quit onto the application's thread instead.
void wakeWaitingLoop()
{
    if (!qApp)
        return;
    if (QThread::currentThread() == qApp->thread()) {
        if (g_waitingLoop)
            g_waitingLoop->quit();
        return;
    }
    QMetaObject::invokeMethod(qApp, [] {
        if (g_waitingLoop)
            g_waitingLoop->quit();
    }, Qt::QueuedConnection);
}

// A null window matches every message, and a 0..0 range matches every message number.
bool matches(const MSG &message, HWND window, UINT filterMin, UINT filterMax)
{
    if (window && message.hwnd != window)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return message.message >= filterMin && message.message <= filterMax;
}

// Hands out the oldest matching message; with remove false it is copied and left in place, as
// PeekMessageW with PM_NOREMOVE needs.
bool takeMessage(LPMSG out, HWND window, UINT filterMin, UINT filterMax, bool remove)
{
    MessageQueue &q = queue();
    QMutexLocker lock(&q.mutex);
    for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
        if (matches(*it, window, filterMin, filterMax)) {
            *out = *it;
            if (remove)
                q.messages.erase(it);
            return true;
        }
    }
    // Once nothing else matches, WM_QUIT is handed out regardless of the window and range filters,
    // with the exit code in wParam.
    if (q.quitPosted) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, 0, {0, 0}};
        if (remove)
            q.quitPosted = false;
        return true;
    }
    return false;
}

// An icon handle is simply the QIcon pointer; CreateWindowExW casts the class's hIcon back the
// same way.
HICON iconHandle(QIcon *icon)
{
    return reinterpret_cast<HICON>(icon);
}

// A cursor handle points at one of these; CreateWindowExW reads the shape back from the class's
// hCursor.
struct CursorResource
{
    Qt::CursorShape shape;
};

} // namespace

namespace velmorin::win32 {

QWidget *widgetFromHandle(HWND window)
{
    return liveWidget(window);
}

HWND handleFromWidget(QWidget *widget)
{
    return handleOf(widget);
}

HMONITOR monitorFromScreen(QScreen *screen)
{
    // A monitor handle is the QScreen pointer itself.
    return reinterpret_cast<HMONITOR>(screen);
}

QScreen *screenFromMonitor(HMONITOR monitor)
{
    auto *screen = reinterpret_cast<QScreen *>(monitor);
    // Compared against the current screen list, so the handle of a screen that has gone away gives
    // null.
    return QGuiApplication::screens().contains(screen) ? screen : nullptr;
}

namespace detail {

UINT dpiOfScreen(QScreen *screen)
{
    if (!screen)
        return 96;
    // Logical DPI times the ratio: 96 at a ratio of 1.5 gives 144.
    return static_cast<UINT>(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()));
}

void broadcastToTopLevels(UINT message, WPARAM wparam, LPARAM lparam)
{
    // Targets are collected first because a procedure may create or destroy windows and so change
    // the map; each handle is checked again before sending.
    std::vector<HWND> targets;
    for (const auto &[handle, window] : windows()) {
        // Child windows of this layer and windows already being destroyed are left out.
        if (window->widget->isWindow() && !window->destroying)
            targets.push_back(reinterpret_cast<HWND>(handle));
    }
    for (HWND target : targets) {
        if (recordOf(target))
            SendMessageW(target, message, wparam, lparam);
    }
}

bool setThemeVariant(HWND window, bool dark)
{
    WindowRecord *own = recordOf(window);
    if (!own)
        return false;
    own->dark = dark;
    applyX11ThemeVariant(own->widget, dark);
    return true;
}

} // namespace detail

namespace testing {

std::string themeVariant(HWND window)
{
    WindowRecord *own = recordOf(window);
    return own && own->dark ? std::string("dark") : std::string();
}

} // namespace testing

} // namespace velmorin::win32

// --- resources ---

HICON LoadIconW(HINSTANCE instance, LPCWSTR iconName)
{
    // Only the program's own icons, by number.
    if (instance != GetModuleHandleW(nullptr) || !IS_INTRESOURCE(iconName)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // Shared icons, as on Windows: loaded once and kept until the process ends.
    static auto *loaded = new std::map<int, QIcon *>;
    // Only the low word of the resource number is used as the key and in the resource path.
    const int id = LOWORD(reinterpret_cast<ULONG_PTR>(iconName));
    auto it = loaded->find(id);
    if (it != loaded->end())
        return iconHandle(it->second);
    // The icon must exist under this path in Qt's compiled resources; otherwise the call fails
    // with ERROR_FILE_NOT_FOUND.
    const QString path = QStringLiteral(":/velmorin/win32/icons/%1").arg(id);
    if (!QFile::exists(path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto *icon = new QIcon(path);
    loaded->emplace(id, icon);
    return iconHandle(icon);
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR cursorName)
{
    // Statics, so each cursor handle stays the same and valid for the whole process.
    static CursorResource arrow{Qt::ArrowCursor};
    static CursorResource beam{Qt::IBeamCursor};
    static CursorResource wait{Qt::WaitCursor};
    static CursorResource cross{Qt::CrossCursor};
    static CursorResource hand{Qt::PointingHandCursor};
    // Only the system cursors are served: the instance must be null and the name a resource
    // number.
    if (instance || !IS_INTRESOURCE(cursorName)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    CursorResource *cursor = nullptr;
    // Each of these five numbers maps to the static beside it; any other number gives null with
    // ERROR_FILE_NOT_FOUND.
    switch (LOWORD(reinterpret_cast<ULONG_PTR>(cursorName))) {
    case 32512: cursor = &arrow; break;
    case 32513: cursor = &beam; break;
    case 32514: cursor = &wait; break;
    case 32515: cursor = &cross; break;
    case 32649: cursor = &hand; break;
    default: break;
    }
    if (!cursor)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return reinterpret_cast<HCURSOR>(cursor);
}

// --- classes ---

ATOM RegisterClassW(const WNDCLASSW *windowClass)
{
    // A class needs a name and a procedure; a failed registration is recorded with 0 as its
    // result.
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        record("RegisterClassW", nullptr, {0});
        return 0;
    }
    const std::wstring name(windowClass->lpszClassName);
    auto &all = classes();
    // A name can be registered only once until UnregisterClassW removes it.
    if (all.count(name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        record("RegisterClassW", nullptr, {0});
        return 0;
    }
    auto [it, inserted] = all.emplace(name, RegisteredClass{});
    Q_UNUSED(inserted);
    it->second.windowClass = *windowClass;
    // The map key outlives the caller's string, so GetClassInfoW and CREATESTRUCTW can point at
    // it.
    it->second.windowClass.lpszClassName = it->first.c_str();
    it->second.windowClass.lpszMenuName = nullptr;
    it->second.atom = g_nextAtom++;
    record("RegisterClassW", nullptr, {it->second.atom});
    return it->second.atom;
}

// The instance is ignored: classes are found by name alone.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance)
{
    Q_UNUSED(instance);
    BOOL result = FALSE;
    auto &all = classes();
    auto it = className ? all.find(std::wstring(className)) : all.end();
    if (it == all.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    } else {
        bool inUse = false;
        // Every window of this layer still registered under this class name blocks removal.
        for (const auto &[handle, window] : windows())
            inUse = inUse || window->className == it->first;
        if (inUse) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
        } else {
            all.erase(it);
            result = TRUE;
        }
    }
    record("UnregisterClassW", nullptr, {result});
    return result;
}

// With a null windowClass this only reports whether the class exists.
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW windowClass)
{
    Q_UNUSED(instance);
    auto &all = classes();
    auto it = className ? all.find(std::wstring(className)) : all.end();
    if (it == all.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    if (windowClass)
        *windowClass = it->second.windowClass;
    return TRUE;
}

// --- windows ---

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    auto &all = classes();
    auto cls = className ? all.find(std::wstring(className)) : all.end();
    // Without an application no widget can be made, and that failure also reports
    // ERROR_CANNOT_FIND_WND_CLASS.
    if (cls == all.end() || !qApp) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    QWidget *parentWidget = nullptr;
    // A parent must be a live window of this layer or a live widget; otherwise the error is
    // already set.
    if (parent && !(parentWidget = liveWidgetOrError(parent)))
        return nullptr;

    const HWND window = newHandle();
    auto *widget = new TopLevelWindow(parentWidget, window);
    auto owned = std::make_unique<WindowRecord>();
    owned->widget = widget;
    owned->procedure = cls->second.windowClass.lpfnWndProc;
    owned->className = cls->first;
    owned->style = style;
    owned->title = velmorin::win32::detail::fromWide(windowName);
    // Both maps are filled before any message is sent, so the procedure can already use the handle
    // during WM_NCCREATE.
    windows().emplace(reinterpret_cast<std::uintptr_t>(window), std::move(owned));
    handlesOfWidgets().emplace(widget, window);
    // The request is recorded as given, CW_USEDEFAULT values included.
    record("CreateWindowExW", window, {x, y, width, height});

    if (!parentWidget) {
        // Only a window without a parent becomes top-level and takes the class's icon.
        widget->setWindowFlags(Qt::Window);
        if (auto *icon = reinterpret_cast<QIcon *>(cls->second.windowClass.hIcon))
            widget->setWindowIcon(*icon);
    }
    if (auto *cursor = reinterpret_cast<CursorResource *>(cls->second.windowClass.hCursor))
        widget->setCursor(cursor->shape);
    // CW_USEDEFAULT in x skips the move and in width skips the resize; y and height are ignored in
    // those cases.
    place(widget, Placement{x != CW_USEDEFAULT, QPoint(x, y), width != CW_USEDEFAULT, QSize(width, height)});
    // The native window exists from now on (hidden), as a Windows window does.
    widget->winId();
    // The title is set after winId(), so the X11 title has a native window to go to.
    widget->setFixedTitle(velmorin::win32::detail::fromWide(windowName));
    widget->watchScreen();
    watchDesktopOnce();
    velmorin::win32::detail::watchColorScheme();

    // A local: lpCreateParams and the other fields are valid only during the WM_NCCREATE and
    // WM_CREATE sends.
    CREATESTRUCTW create{};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = cls->first.c_str();
    create.dwExStyle = exStyle;

    // A zero answer to WM_NCCREATE, which DefWindowProcW never gives, undoes the whole creation.
    if (!SendMessageW(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
        // Refused before it existed: gone without WM_DESTROY.
        if (WindowRecord *own = recordOf(window)) {
            // Marked as destroying so that a DestroyWindow from the procedure during WM_NCDESTROY
            // returns FALSE.
            own->destroying = true;
            SendMessageW(window, WM_NCDESTROY, 0, 0);
        }
        windows().erase(reinterpret_cast<std::uintptr_t>(window));
        handlesOfWidgets().erase(widget);
        delete widget;
        return nullptr;
    }
    // Unlike a refused WM_NCCREATE, a WM_CREATE answer of -1 goes through DestroyWindow, so the
    // procedure gets WM_DESTROY and WM_NCDESTROY.
    if (SendMessageW(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    // The procedure may have destroyed the window during creation; then it is neither shown nor
    // returned.
    if (recordOf(window) && (style & WS_VISIBLE))
        ShowWindow(window, SW_SHOW);
    return recordOf(window) ? window : nullptr;
}

// Every call is recorded with its message. Only WM_NCCREATE (accepted) and WM_CLOSE (destroy) have
// an effect; all others answer 0.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Q_UNUSED(wparam);
    Q_UNUSED(lparam);
    record("DefWindowProcW", window, {message});
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        if (window)
            DestroyWindow(window);
        return 0;
    default:
        return 0;
    }
}

BOOL DestroyWindow(HWND window)
{
    WindowRecord *own = recordOf(window);
    if (!own) {
        // A live widget that is not this layer's cannot be destroyed here and gives
        // ERROR_ACCESS_DENIED instead of an invalid-handle error.
        SetLastError(liveWidget(window) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (own->destroying)
        return FALSE;
    own->destroying = true;
    record("DestroyWindow", window);
    // Tracks whether the widget still exists after the procedure has handled WM_DESTROY.
    QPointer<TopLevelWindow> widget = own->widget;
    // The raw address is kept to erase the reverse entry even if the widget is already gone.
    const QWidget *address = own->widget;

    // Order of messages: WM_DESTROY to this window, then the child windows of this layer are
    // destroyed one by one, then WM_NCDESTROY to this window.
    SendMessageW(window, WM_DESTROY, 0, 0);
    // Child windows of this layer go with their parent.
    if (widget) {
        // Handles are collected first because each recursive DestroyWindow erases entries from the
        // map being walked.
        std::vector<HWND> children;
        for (const auto &[handle, child] : windows()) {
            if (child->widget != widget && widget->isAncestorOf(child->widget))
                children.push_back(reinterpret_cast<HWND>(handle));
        }
        for (HWND child : children)
            DestroyWindow(child);
    }
    SendMessageW(window, WM_NCDESTROY, 0, 0);
    // From here on the handle is invalid; being odd, it is never handed out again.
    windows().erase(reinterpret_cast<std::uintptr_t>(window));
    handlesOfWidgets().erase(address);

    if (widget) {
        // Any other child (a window of its own owner, such as the engine's view) is let go, not
        // deleted: its owner deletes it.
        const auto children = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            child->hide();
            child->setParent(nullptr);
        }
        widget->hide();
        // Deleting a widget inside its own event handler would leave event() running on a freed
        // object, so deletion is deferred in that case.
        if (widget->insideEvent())
            widget->deleteLater();
        else
            delete widget.data();
    }
    return TRUE;
}

// Live widgets that are not this layer's count as windows too.
BOOL IsWindow(HWND window)
{
    return liveWidget(window) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window)
{
    QWidget *widget = liveWidget(window);
    return widget && widget->isVisible() ? TRUE : FALSE;
}

// Only GWLP_USERDATA is supported. Other widgets keep the value in a dynamic property, which reads
// as 0 until it is set.
LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    if (index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (WindowRecord *own = recordOf(window))
        return own->userData;
    if (QWidget *widget = liveWidgetOrError(window))
        return widget->property("velmorin.win32.userdata").value<qlonglong>();
    return 0;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    if (index != GWLP_USERDATA) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Returns the previous value, as on Windows.
    if (WindowRecord *own = recordOf(window))
        return std::exchange(own->userData, value);
    if (QWidget *widget = liveWidgetOrError(window)) {
        const LONG_PTR previous = widget->property("velmorin.win32.userdata").value<qlonglong>();
        widget->setProperty("velmorin.win32.userdata", QVariant::fromValue<qlonglong>(value));
        return previous;
    }
    return 0;
}

BOOL GetClientRect(HWND window, LPRECT rect)
{
    QWidget *widget = liveWidgetOrError(window);
    if (!widget || !rect)
        return FALSE;
    // Client size in device pixels: 800x600 logical at a ratio of 1.25 gives (0, 0, 1000, 750).
    const qreal ratio = ratioOf(widget);
    *rect = RECT{0, 0, toNative(widget->width(), ratio), toNative(widget->height(), ratio)};
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect)
{
    QWidget *widget = liveWidgetOrError(window);
    if (!widget || !rect)
        return FALSE;
    const qreal ratio = ratioOf(widget);
    // A top-level window reports its frame, title bar included; a child reports its own area
    // mapped to global coordinates.
    if (widget->isWindow()) {
        const QRect frame = widget->frameGeometry();
        const QPoint topLeft = logicalToNative(frame.topLeft(), widget->screen());
        *rect = RECT{topLeft.x(), topLeft.y(), topLeft.x() + toNative(frame.width(), ratio),
                     topLeft.y() + toNative(frame.height(), ratio)};
    } else {
        const QPoint global = widget->mapToGlobal(QPoint(0, 0));
        const QPoint topLeft = logicalToNative(global, widget->screen());
        *rect = RECT{topLeft.x(), topLeft.y(), topLeft.x() + toNative(widget->width(), ratio),
                     topLeft.y() + toNative(widget->height(), ratio)};
    }
    return TRUE;
}

// Always moves and resizes; the repaint flag only schedules an update.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    QWidget *widget = liveWidgetOrError(window);
    if (!widget)
        return FALSE;
    record("MoveWindow", window, {x, y, width, height});
    place(widget, Placement{true, QPoint(x, y), true, QSize(width, height)});
    if (repaint)
        widget->update();
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    // The z-order is not changed; of the flags, only SWP_NOMOVE, SWP_NOSIZE, SWP_SHOWWINDOW and
    // SWP_HIDEWINDOW take effect.
    Q_UNUSED(insertAfter);
    QWidget *widget = liveWidgetOrError(window);
    if (!widget)
        return FALSE;
    record("SetWindowPos", window, {x, y, cx, cy, static_cast<std::intptr_t>(flags)});
    place(widget, Placement{!(flags & SWP_NOMOVE), QPoint(x, y), !(flags & SWP_NOSIZE), QSize(cx, cy)});
    if (flags & SWP_SHOWWINDOW)
        widget->show();
    // With both show and hide flags set, the window ends up hidden.
    if (flags & SWP_HIDEWINDOW)
        widget->hide();
    return TRUE;
}

HWND SetParent(HWND child, HWND newParent)
{
    QWidget *widget = liveWidgetOrError(child);
    if (!widget)
        return nullptr;
    QWidget *parent = nullptr;
    if (newParent && !(parent = liveWidgetOrError(newParent)))
        return nullptr;
    // A window cannot become its own parent or a child of its own descendant.
    if (parent == widget || (parent && widget->isAncestorOf(parent))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    record("SetParent", child, {reinterpret_cast<std::intptr_t>(newParent)});
    QWidget *previous = widget->parentWidget();
    // A window keeps its visibility when it changes parent; Qt hides a reparented widget.
    const bool explicitlyHidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    // Only an explicit hide counts as hidden: a widget that was never shown or hidden is shown
    // under its new parent.
    widget->setParent(parent);
    if (parent && !explicitlyHidden)
        widget->show();
    // Without a parent it would become a top-level window of its own; it stays hidden.
    if (!parent)
        widget->hide();
    // A window without a parent had the desktop as its parent, which has no handle here.
    return previous ? handleOf(previous) : nullptr;
}

// Null for a top-level window as well as for an invalid handle.
HWND GetParent(HWND window)
{
    QWidget *widget = liveWidgetOrError(window);
    return widget && widget->parentWidget() ? handleOf(widget->parentWidget()) : nullptr;
}

HWND SetFocus(HWND window)
{
    QWidget *previous = QApplication::focusWidget();
    // A null window changes nothing and only reports the current focus.
    if (!window)
        return previous ? handleOf(previous) : nullptr;
    QWidget *widget = liveWidgetOrError(window);
    if (!widget)
        return nullptr;
    // Qt would move the focus from a field inside the window to the window itself; on Windows
    // the window keeps its own focused element. So a focus that is already inside stays.
    QWidget *current = widget->window()->focusWidget();
    if (current && (current == widget || widget->isAncestorOf(current))) {
        record("SetFocus", window, {0});
    } else {
        // The recorded 1 or 0 tells tests whether the focus was actually moved.
        record("SetFocus", window, {1});
        widget->setFocus(Qt::OtherFocusReason);
    }
    // Returns the handle of the widget that had the focus before, which may be another widget's
    // raw address.
    return previous ? handleOf(previous) : nullptr;
}

HWND GetFocus()
{
    QWidget *focus = QApplication::focusWidget();
    return focus ? handleOf(focus) : nullptr;
}

BOOL ShowWindow(HWND window, int command)
{
    QWidget *widget = liveWidgetOrError(window);
    if (!widget)
        return FALSE;
    // Returns the visibility before the command, as on Windows.
    const bool wasVisible = widget->isVisible();
    record("ShowWindow", window, {command, wasVisible ? 1 : 0});
    // A child widget only shows or hides: every command except SW_HIDE shows it.
    if (!widget->isWindow()) {
        widget->setVisible(command != SW_HIDE);
        return wasVisible ? TRUE : FALSE;
    }
    switch (command) {
    case SW_HIDE:
        widget->hide();
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        widget->showNormal();
        break;
    case SW_SHOWMAXIMIZED:
        widget->showMaximized();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        widget->showMinimized();
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        // The attribute is set only around this show, so later shows activate the window again.
        widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
        widget->show();
        widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    default:
        widget->show();
        break;
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text)
{
    // Windows of this layer keep the text in their record and pin the Qt title to it through
    // setFixedTitle.
    if (WindowRecord *own = recordOf(window)) {
        own->title = velmorin::win32::detail::fromWide(text);
        own->widget->setFixedTitle(own->title);
        return TRUE;
    }
    // Other widgets simply take the text as their Qt title.
    if (QWidget *widget = liveWidgetOrError(window)) {
        widget->setWindowTitle(velmorin::win32::detail::fromWide(text));
        return TRUE;
    }
    return FALSE;
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount)
{
    QWidget *widget = liveWidgetOrError(window);
    if (!widget || !text || maxCount <= 0)
        return 0;
    WindowRecord *own = recordOf(window);
    const std::wstring title = (own ? own->title : widget->windowTitle()).toStdWString();
    // Truncates to leave room for the terminator: a 6-character title with maxCount 4 copies 3
    // characters plus L'\0' and returns 3.
    const int count = std::min<int>(static_cast<int>(title.size()), maxCount - 1);
    std::copy_n(title.begin(), count, text);
    text[count] = L'\0';
    return count;
}

namespace {
std::function<HMONITOR(POINT, DWORD)> &monitorLookup()
{
    // Empty unless a test has set it through setMonitorFromPoint.
    static std::function<HMONITOR(POINT, DWORD)> lookup;
    return lookup;
}
} // namespace

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    if (monitorLookup())
        return monitorLookup()(point, flags);
    // Points are in device pixels, as on Windows.
    return velmorin::win32::monitorFromScreen(screenAtNative(QPoint(point.x, point.y), flags));
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags)
{
    QWidget *widget = liveWidget(window);
    // An invalid window sets no error and falls back to the primary screen unless
    // MONITOR_DEFAULTTONULL asks for null.
    if (!widget) {
        return flags == MONITOR_DEFAULTTONULL ? nullptr
                                              : velmorin::win32::monitorFromScreen(QGuiApplication::primaryScreen());
    }
    return velmorin::win32::monitorFromScreen(widget->screen());
}

// 0 for an invalid window, with the error set.
UINT GetDpiForWindow(HWND window)
{
    QWidget *widget = liveWidgetOrError(window);
    return widget ? velmorin::win32::detail::dpiOfScreen(widget->screen()) : 0;
}

// --- messages ---

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Synchronous: the window's procedure runs at once on the calling thread; other widgets cannot
    // receive messages.
    WindowRecord *own = recordOf(window);
    if (!own) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Read into a local so the call does not touch the record, which the procedure may erase by
    // destroying the window.
    const WNDPROC procedure = own->procedure;
    return procedure(window, message, wparam, lparam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Handles are checked only on the UI thread, where widgets can be inspected; a null window
    // posts a thread message that DispatchMessageW drops.
    if (window && qApp && QThread::currentThread() == qApp->thread() && !liveWidget(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        MessageQueue &q = queue();
        QMutexLocker lock(&q.mutex);
        q.messages.push_back(MSG{window, message, wparam, lparam, 0, {0, 0}});
    }
    wakeWaitingLoop();
    return TRUE;
}

// Runs on the UI thread: it blocks by running nested Qt event loops until takeMessage finds
// something, and returns FALSE only for WM_QUIT.
BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax)
{
    if (!message || !qApp)
        return -1;
    for (;;) {
        if (takeMessage(message, window, filterMin, filterMax, true))
            return message->message == WM_QUIT ? FALSE : TRUE;
        // Qt's events (input, timers, deferred deletions, the engine's work) run until something
        // is posted to the queue.
        QEventLoop loop;
        // Registered before exec so that a post or PostQuitMessage ends this loop and the queue is
        // checked again.
        g_waitingLoop = &loop;
        loop.exec();
        g_waitingLoop = nullptr;
    }
}

// Never waits and never runs Qt's events; PM_REMOVE decides whether the message leaves the queue.
BOOL PeekMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage)
{
    if (!message)
        return FALSE;
    return takeMessage(message, window, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG *message)
{
    // Keyboard input reaches the widgets through Qt, not as messages: nothing to translate.
    Q_UNUSED(message);
    return FALSE;
}

// Thread messages (null window) and messages for windows already destroyed are dropped with 0.
LRESULT DispatchMessageW(const MSG *message)
{
    if (!message || !message->hwnd || !recordOf(message->hwnd))
        return 0;
    return SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
}

void PostQuitMessage(int exitCode)
{
    record("PostQuitMessage", nullptr, {exitCode});
    {
        MessageQueue &q = queue();
        QMutexLocker lock(&q.mutex);
        // Repeated calls keep one pending quit with the latest exit code.
        q.quitPosted = true;
        q.quitCode = exitCode;
    }
    wakeWaitingLoop();
}

namespace velmorin::win32::testing {

// An empty function restores the lookup through Qt's screens.
void setMonitorFromPoint(std::function<HMONITOR(POINT point, DWORD flags)> lookup)
{
    monitorLookup() = std::move(lookup);
}

} // namespace velmorin::win32::testing
