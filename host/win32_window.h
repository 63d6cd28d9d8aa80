#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/win32/win32.h"
#endif

#include <cstdint>
#include <string>

// A top-level Win32 window: created hidden, sized for the DPI of its monitor, following DPI changes,
// keeping one child content window that fills its client area and holds the focus, and following the
// user's light or dark title-bar setting. Subclasses hook into its messages, its creation and its
// destruction. Used on the thread that runs the message loop only; failures are boolean results.
class Win32Window
{
public:
    // Logical units: 96 DPI.
    struct Point
    {
        std::int32_t x;
        std::int32_t y;
        Point(std::int32_t pointX, std::int32_t pointY)
            : x(pointX)
            , y(pointY)
        {
        }
    };

    struct Size
    {
        std::int32_t width;
        std::int32_t height;
        Size(std::int32_t sizeWidth, std::int32_t sizeHeight)
            : width(sizeWidth)
            , height(sizeHeight)
        {
        }
    };

    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, hidden, at origin with size scaled for the DPI of the monitor nearest to
    // the origin; a window this object made before is destroyed first. True when the window exists
    // and OnCreated returned true.
    bool OpenTopLevel(const std::wstring &title, const Point &origin, const Size &size);

    // Runs OnDestroying, destroys the window if there is one and unregisters the window class when
    // no Win32Window object is alive.
    void CloseTopLevel();

    // The client area of the window, in pixels.
    RECT ClientArea();

    // Makes content the child window that fills the client area and has the focus.
    void AttachContent(HWND content);

    // When true, destroying the window posts the quit message.
    void SetQuitWhenClosed(bool quit);

    // Shows the window normally; true when ShowWindow returned nonzero (the window was visible).
    bool ShowNormal();

    HWND WindowHandle() const { return m_windowHandle; }
    HWND ContentHandle() const { return m_contentHandle; }

protected:
    // The messages of the window, after the window procedure has found this object.
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    // Runs once the window exists; false fails OpenTopLevel.
    virtual bool OnCreated();

    // Runs before the window is destroyed.
    virtual void OnDestroying();

    // Gives the window a dark title bar when the user's apps use the dark theme.
    static void ApplyTitleBarTheme(HWND window);

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    bool m_quitWhenClosed = false;
    HWND m_windowHandle = nullptr;
    HWND m_contentHandle = nullptr;
};
