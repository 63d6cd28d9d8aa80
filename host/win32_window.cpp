/*
 * Base for a Win32 top-level window. It registers its window class once and reuses it, creates the
 * window hidden and scaled to the DPI of the monitor at its origin, and sends messages from one
 * static procedure to the object stored in GWLP_USERDATA. It keeps a single content child filling
 * and focused in the client area. Subclasses hook in through OnCreated after creation and
 * OnDestroying before teardown. The title bar follows the user's app light or dark theme.
 */
#include "host/win32_window.h"

#include "host/resource.h"
#include "platform/engine/engine.h"

#ifdef _WIN32
#include <dwmapi.h>
#endif

namespace {

// The same name is used to register the class, to create windows and to unregister the class.
constexpr const wchar_t windowClassName[] = L"HOST_WIN32_WINDOW";

// DWMWA_USE_IMMERSIVE_DARK_MODE, missing from older SDK headers.
constexpr DWORD useImmersiveDarkModeAttribute = 20;

// A DWORD under this key. AppsUseLightTheme equal to 0 means the user chose dark apps.
constexpr const wchar_t personalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t appsUseLightThemeValue[] = L"AppsUseLightTheme";

// The number of Win32Window objects constructed and not yet destroyed.
std::int32_t liveWindowCount = 0;

// Truncates toward zero: 1280 at scale 1.5 gives 1920, and 10 at 1.25 gives 12.
int Scale(std::int32_t source, double scale)
{
    return static_cast<int>(source * scale);
}

// Lets Windows scale the title bar and borders with the DPI, where the system offers it.
void EnableNonClientDpiScalingIfAvailable(HWND window)
{
    // Looked up at run time, so the program still loads where the function does not exist.
    // FreeLibrary drops the reference taken here.
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

// Whether the window class is registered; created on first use and never freed.
class WindowClassRegistry
{
public:
    static WindowClassRegistry *GetInstance()
    {
        static WindowClassRegistry *instance = new WindowClassRegistry;
        return instance;
    }

    // The class name, registering the class when it is not registered.
    const wchar_t *GetWindowClass(WNDPROC procedure)
    {
        // Registration runs only while the flag is false. UnregisterWindowClass clears the flag,
        // so the next call registers again.
        if (!m_registered) {
            WNDCLASSW windowClass{};
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.lpszClassName = windowClassName;
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.cbClsExtra = 0;
            windowClass.cbWndExtra = 0;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            // The icon comes from the executable's own resources.
            windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            // With no background brush, default handling erases nothing, and the content child
            // covers the client area.
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpfnWndProc = procedure;
            RegisterClassW(&windowClass);
            m_registered = true;
        }
        return windowClassName;
    }

    void UnregisterWindowClass()
    {
        UnregisterClassW(windowClassName, nullptr);
        m_registered = false;
    }

private:
    bool m_registered = false;
};

} // namespace

Win32Window::Win32Window()
{
    // liveWindowCount lets CloseTopLevel tell whether any window object still exists.
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    --liveWindowCount;
    // In a destructor, the virtual OnDestroying resolves to Win32Window's empty version, because
    // the derived part is already destroyed.
    CloseTopLevel();
}

bool Win32Window::OpenTopLevel(const std::wstring &title, const Point &origin, const Size &size)
{
    // Reopening first closes any earlier window, and that runs OnDestroying.
    CloseTopLevel();

    const wchar_t *windowClass = WindowClassRegistry::GetInstance()->GetWindowClass(WindowProcedure);

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    // Scale is dpi / 96, so 144 DPI gives 1.5, and both the position and the size are multiplied
    // by it.
    const std::uint32_t dpi = velmorin::engine::dpiForMonitor(monitor);
    const double scale = dpi / 96.0;

    // WS_OVERLAPPEDWINDOW without WS_VISIBLE: the window appears on the first frame.
    HWND window = CreateWindowExW(0, windowClass, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale),
                                  Scale(origin.y, scale), Scale(size.width, scale), Scale(size.height, scale),
                                  nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;

    // The theme is applied before OnCreated, and OnCreated's result becomes the result of this
    // open.
    ApplyTitleBarTheme(window);
    return OnCreated();
}

void Win32Window::CloseTopLevel()
{
    // Runs on every call, even when no window exists, so overrides must tolerate repeated calls.
    OnDestroying();
    if (m_windowHandle) {
        DestroyWindow(m_windowHandle);
        m_windowHandle = nullptr;
    }
    // The class is unregistered only when no object is alive. When a window closes through
    // WM_DESTROY its object still counts, so the class stays. After the last destructor decrements
    // the count to 0, the class is unregistered.
    if (liveWindowCount == 0)
        WindowClassRegistry::GetInstance()->UnregisterWindowClass();
}

// Client coordinates, so left and top are 0 and right and bottom are the width and height.
RECT Win32Window::ClientArea()
{
    RECT frame{};
    GetClientRect(m_windowHandle, &frame);
    return frame;
}

// The handle is stored so that WM_SIZE and WM_ACTIVATE keep the child sized and focused.
void Win32Window::AttachContent(HWND content)
{
    m_contentHandle = content;
    SetParent(content, m_windowHandle);
    const RECT frame = ClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(m_contentHandle);
}

void Win32Window::SetQuitWhenClosed(bool quit)
{
    m_quitWhenClosed = quit;
}

// ShowWindow returns whether the window was already visible, so the first show from hidden returns
// false.
bool Win32Window::ShowNormal()
{
    return ShowWindow(m_windowHandle, SW_SHOWNORMAL) != 0;
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // lpCreateParams is the `this` passed to CreateWindowExW. Storing it lets later messages find
    // the object, and setting m_windowHandle here makes the handle valid before CreateWindowExW
    // returns. Messages that arrive before WM_NCCREATE find no object and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        EnableNonClientDpiScalingIfAvailable(window);
        if (auto *that = static_cast<Win32Window *>(create->lpCreateParams))
            that->m_windowHandle = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto *that = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return that->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // The handle is cleared first so that CloseTopLevel does not call DestroyWindow again on a
        // window already being destroyed.
        m_windowHandle = nullptr;
        CloseTopLevel();
        // The quit message ends the GetMessageW loop of the program's entry point.
        if (m_quitWhenClosed)
            PostQuitMessage(0);
        return 0;

    case WM_DPICHANGED: {
        // lparam holds the window rectangle Windows suggests for the new DPI. Applying it resizes
        // the window, and the WM_SIZE that follows resizes the content.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_SIZE: {
        const RECT frame = ClientArea();
        if (m_contentHandle) {
            MoveWindow(m_contentHandle, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                       TRUE);
        }
        return 0;
    }

    case WM_ACTIVATE:
        if (m_contentHandle)
            SetFocus(m_contentHandle);
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(window);
        return 0;

    default:
        break;
    }
    return DefWindowProcW(m_windowHandle, message, wparam, lparam);
}

bool Win32Window::OnCreated()
{
    return true;
}

void Win32Window::OnDestroying()
{
}

void Win32Window::ApplyTitleBarTheme(HWND window)
{
    // If the value is missing or unreadable, the function returns and the title bar is left as it
    // is.
    DWORD light = 1;
    DWORD size = sizeof(light);
    const LSTATUS result = RegGetValueW(HKEY_CURRENT_USER, personalizeKey, appsUseLightThemeValue, RRF_RT_REG_DWORD,
                                        nullptr, &light, &size);
    if (result != ERROR_SUCCESS)
        return;
    // Only a stored 0 selects dark; any other value selects light.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, useImmersiveDarkModeAttribute, &dark, sizeof(dark));
}
