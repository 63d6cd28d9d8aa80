#pragma once

// Shared between the source files of the Windows-API layer; not part of its interface.

#include "platform/win32/win32.h"
#include "platform/win32/win32_testing.h"

#include <QString>

#include <initializer_list>

class QScreen;
class QWidget;

namespace velmorin::win32::detail {

void record(const char *function, HWND window, std::initializer_list<std::intptr_t> arguments = {});

// The DPI of a screen: 96 at a device pixel ratio of 1.
UINT dpiOfScreen(QScreen *screen);

// Sends a message to every top-level window this layer made.
void broadcastToTopLevels(UINT message, WPARAM wparam, LPARAM lparam);

// Sets the window's dark-theme hint; returns false when there is no such window.
bool setThemeVariant(HWND window, bool dark);

// Listens for changes of the desktop's colour-scheme preference (once).
void watchColorScheme();

// On X11: the window's title exactly as given (Qt would append the application's display name)
// and its dark-theme hint. Nothing on other window systems.
void applyX11Title(QWidget *window, const QString &title);
void applyX11ThemeVariant(QWidget *window, bool dark);

QString fromWide(LPCWSTR text);

} // namespace velmorin::win32::detail
