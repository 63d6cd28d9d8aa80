#include "host/host_window.h"

#include "host/plugin_registrant.h"

#include <optional>

namespace {

// The next-frame callback: shows the window. The window outlives it, since it owns the view
// controller, which owns the engine that holds the callback.
class ShowOnFirstFrame
{
public:
    explicit ShowOnFirstFrame(HostWindow &window)
        : m_window(window)
    {
    }

    void operator()() const { (void)m_window.ShowNormal(); }

private:
    HostWindow &m_window;
};

} // namespace

HostWindow::HostWindow(const velmorin::engine::EngineProject &project)
    : m_engineProject(project)
{
}

HostWindow::~HostWindow()
{
    m_viewController.reset();
}

bool HostWindow::OnCreated()
{
    if (!Win32Window::OnCreated())
        return false;

    const RECT frame = ClientArea();
    // The client size of the hidden window, in pixels.
    m_viewController = std::make_unique<velmorin::engine::ViewController>(frame.right - frame.left,
                                                                          frame.bottom - frame.top, m_engineProject);
    if (!m_viewController->engine() || !m_viewController->view())
        return false;

    RegisterHostPlugins(m_viewController->engine());
    AttachContent(static_cast<HWND>(m_viewController->view()->nativeWindow()));
    m_viewController->engine()->setNextFrameCallback(ShowOnFirstFrame(*this));
    // A frame follows, and with it the callback.
    m_viewController->forceRedraw();
    return true;
}

void HostWindow::OnDestroying()
{
    if (m_viewController) {
        // The field is null before the controller goes, so nothing reaches a half-released engine.
        std::unique_ptr<velmorin::engine::ViewController> released = std::move(m_viewController);
        released.reset();
    }
    Win32Window::OnDestroying();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // A controller whose engine could not be made has nobody to ask.
    velmorin::engine::Engine *engine = m_viewController ? m_viewController->engine() : nullptr;
    if (engine) {
        const std::optional<LRESULT> result = engine->processExternalWindowMessage(window, message, wparam, lparam);
        if (result)
            return *result;
    }

    switch (message) {
    case WM_FONTCHANGE:
        if (engine)
            engine->reloadSystemFonts();
        break;
    default:
        break;
    }

    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
