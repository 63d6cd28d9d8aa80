#pragma once

// Test access to the Windows-API layer: the widget behind a handle, a record of the calls that
// change what the user sees, and the few inputs that come from the desktop (the colour-scheme
// preference, the monitor under a point, the process's arguments). Not for the program itself.

#include "platform/win32/win32.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;
class QScreen;

namespace velmorin::win32 {

// The widget of a live window handle, or null.
QWidget *widgetFromHandle(HWND window);
HWND handleFromWidget(QWidget *widget);
HMONITOR monitorFromScreen(QScreen *screen);
QScreen *screenFromMonitor(HMONITOR monitor);

namespace testing {

// One recorded call: the function's name, the window it acted on and its other arguments.
// Recorded: CreateWindowExW (x, y, width, height of the request), DestroyWindow, ShowWindow
// (command, the previous visibility), MoveWindow (x, y, width, height), SetWindowPos (x, y, cx, cy,
// flags), SetParent (new parent as an integer), SetFocus (1 when it moved the focus, 0 when the
// focus was already inside), DwmSetWindowAttribute (attribute, value), RegisterClassW (result),
// UnregisterClassW (result), DefWindowProcW (message), PostQuitMessage (exit code).
struct Call
{
    std::string function;
    HWND window = nullptr;
    std::vector<std::intptr_t> arguments;
};

const std::vector<Call> &calls();
void resetCalls();
// Calls of the function, for one window or (with null) for any.
int countCalls(std::string_view function, HWND window = nullptr);
std::vector<Call> callsOf(std::string_view function, HWND window = nullptr);
// Runs for every call as it is recorded; empty to stop.
void setCallObserver(std::function<void(const Call &call)> observer);

// The value RegGetValueW gives for "AppsUseLightTheme": a number, or nullopt for a missing value.
void setAppsUseLightTheme(std::optional<DWORD> value);
// Back to the desktop's settings portal.
void clearAppsUseLightTheme();
// Sends WM_DWMCOLORIZATIONCOLORCHANGED to every top-level window, as a change of the desktop's
// colour-scheme preference does.
void notifyColorSchemeChanged();

// The dark-theme hint a window carries: "dark", or empty.
std::string themeVariant(HWND window);

// Replaces the screen that MonitorFromPoint finds; empty to restore.
void setMonitorFromPoint(std::function<HMONITOR(POINT point, DWORD flags)> lookup);

// The process's arguments as GetCommandLineW sees them (argv[0] first); the command line is built
// again from them.
void setProcessArguments(std::vector<std::string> arguments);

} // namespace testing
} // namespace velmorin::win32
