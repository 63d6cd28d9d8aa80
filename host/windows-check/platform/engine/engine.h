#pragma once

// Stand-in for the engine's client layer in the Windows syntax check of the host sources (Qt is not
// available for the MinGW-w64 compiler here). It declares only what the host uses, each declaration
// as it reads in the real platform/engine/engine.h; check-windows-build.sh verifies that.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmorin::engine {

class Engine;
class View;

class EngineProject
{
public:
    explicit EngineProject(const std::wstring &dataDirectory);
    void setEntrypointArguments(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }

private:
    std::vector<std::string> m_arguments;
};

class PluginRegistrar;
using PluginRegistrarRef = PluginRegistrar *;

class Engine
{
public:
    PluginRegistrarRef registrarForPlugin(const std::string &pluginName);
    void setNextFrameCallback(std::function<void()> callback);
    std::optional<std::intptr_t> processExternalWindowMessage(void *window, unsigned message, std::uintptr_t wparam,
                                                              std::intptr_t lparam);
    void reloadSystemFonts();
    static void resyncOutputStreams();
};

class View
{
public:
    void *nativeWindow() const;
};

class ViewController
{
public:
    ViewController(int width, int height, const EngineProject &project);
    ~ViewController();
    Engine *engine() const;
    View *view() const;
    void forceRedraw();
};

std::uint32_t dpiForMonitor(void *monitor);

} // namespace velmorin::engine
