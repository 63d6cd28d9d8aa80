#pragma once

#include "host/win32_window.h"
#include "platform/engine/engine.h"

#include <memory>

// The program's window: once it exists it creates the view controller (the engine and its view),
// registers the native plugins, makes the engine's view its content, shows itself after the
// engine's next frame and lets the engine see every message before its own handling.
class HostWindow : public Win32Window
{
public:
    // Keeps a copy of the project the engine runs.
    explicit HostWindow(const velmorin::engine::EngineProject &project);
    ~HostWindow() override;

    // The view controller while the window lives; null before OnCreated and after OnDestroying.
    velmorin::engine::ViewController *GetViewController() const { return m_viewController.get(); }

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreated() override;
    void OnDestroying() override;

private:
    velmorin::engine::EngineProject m_engineProject;
    std::unique_ptr<velmorin::engine::ViewController> m_viewController;
};
