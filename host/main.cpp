#ifdef _WIN32
#include <windows.h>
#else
#include "platform/win32/win32.h"
#endif

#include "host/host_window.h"
#include "host/utils.h"
#include "platform/engine/engine.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// The program's entry point. None of its arguments is used: the command line is read again with
// GetCommandLineW and the window shows itself on the engine's first frame.
#ifdef _WIN32
int APIENTRY wWinMain(HINSTANCE instance, HINSTANCE previous, wchar_t *commandLine, int showCommand)
#else
static int HostMain(HINSTANCE instance, HINSTANCE previous, wchar_t *commandLine, int showCommand)
#endif
{
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)showCommand;

    // A console of the parent when there is one; a new one only under a debugger.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        AttachDebugConsole();

    // For plugins that use COM; failure changes nothing here.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    velmorin::engine::EngineProject project(L"data");
    std::vector<std::string> arguments = CommandLineArgumentsUtf8();
    project.setEntrypointArguments(std::move(arguments));

    HostWindow window(project);
    const Win32Window::Point origin(10, 10);
    const Win32Window::Size size(1280, 720);
    if (!window.OpenTopLevel(L"velmorinpdf", origin, size))
        return EXIT_FAILURE;
    window.SetQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    return EXIT_SUCCESS;
}

#ifndef _WIN32
int main(int argc, char **argv)
{
    return velmorin::win32::runWinMain(argc, argv, &HostMain);
}
#endif
