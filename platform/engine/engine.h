#pragma once

#include "engine_export.h"
#include "messenger.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLibrary;
class QWidget;

namespace velmorin::engine {

class Engine;
class View;

// What the engine runs: paths relative to the executable's directory (either separator is
// accepted) and the entry-point arguments handed to the application's entry function.
class VELMORIN_ENGINE_EXPORT EngineProject
{
public:
    // A project for the given data directory, e.g. L"data": assets in "data\app_assets", ICU data
    // in "data\icudtl.dat", the application in "data\app.so".
    explicit EngineProject(const std::wstring &dataDirectory);

    const std::wstring &assetsPath() const { return m_assetsPath; }
    const std::wstring &icuDataPath() const { return m_icuDataPath; }
    const std::wstring &applicationPath() const { return m_applicationPath; }

    // Empty: the application's default entry function.
    void setEntrypoint(const std::string &name) { m_entrypoint = name; }
    const std::string &entrypoint() const { return m_entrypoint; }

    void setEntrypointArguments(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }
    const std::vector<std::string> &entrypointArguments() const { return m_arguments; }

    // Resolves a project path against the directory of the running executable.
    static QString resolve(const std::wstring &path);

    static constexpr const wchar_t *assetDirectoryName = L"app_assets";

private:
    std::wstring m_assetsPath;
    std::wstring m_icuDataPath;
    std::wstring m_applicationPath;
    std::string m_entrypoint;
    std::vector<std::string> m_arguments;
};

// A plugin's access to the engine: the messenger and the view.
class VELMORIN_ENGINE_EXPORT PluginRegistrar
{
public:
    PluginRegistrar(std::string name, Engine *engine);

    const std::string &name() const { return m_name; }
    Messenger *messenger() const;
    Engine *engine() const { return m_engine; }
    // The engine's view, or null before there is one.
    View *view() const;

private:
    std::string m_name;
    Engine *m_engine;
};

using PluginRegistrarRef = PluginRegistrar *;

// The engine: loads the application library, resolves its entry function and runs it on the event
// loop; produces frames of the root view. One engine runs at a time; Engine::current() finds it.
class VELMORIN_ENGINE_EXPORT Engine : public QObject
{
    Q_OBJECT
public:
    explicit Engine(const EngineProject &project);
    ~Engine() override;

    static Engine *current();

    // False when the application library could not be loaded or has no entry function; such an
    // engine is discarded by its view controller.
    bool isValid() const { return m_entry != nullptr; }
    const QString &loadError() const { return m_loadError; }

    Messenger *messenger() const { return m_messenger.get(); }

    // The registrar for a plugin name; the engine keeps it until it shuts down.
    PluginRegistrarRef registrarForPlugin(const std::string &pluginName);
    // The plugin names in the order they asked for a registrar.
    std::vector<std::string> registeredPluginNames() const;

    // Runs once, after the next frame, and is then dropped.
    void setNextFrameCallback(std::function<void()> callback);

    // A top-level window message, seen before the host handles it; nullopt when not handled.
    std::optional<std::intptr_t> processExternalWindowMessage(void *window, unsigned message, std::uintptr_t wparam,
                                                              std::intptr_t lparam);
    // For tests: a hook that may claim top-level window messages.
    using MessageHook = std::function<std::optional<std::intptr_t>(void *, unsigned, std::uintptr_t, std::intptr_t)>;
    void setMessageHook(MessageHook hook) { m_messageHook = std::move(hook); }

    // Picks up changed system fonts; counts calls so that a host test can see them.
    void reloadSystemFonts();
    int fontReloadCount() const { return m_fontReloads; }

    // Resyncs the engine's output streams with the process's standard output and error.
    static void resyncOutputStreams();

    View *view() const { return m_view; }
    // The resolved asset directory (fonts and other assets of the app).
    QString assetsDirectory() const;
    void attachView(View *view);

    // --- the app-facing binding ---
    // Makes root the content of the view; frames are produced from now on.
    void startRootView(QWidget *root);
    QWidget *rootWidget() const;
    bool hasStartedApp() const { return m_rootStarted; }
    // Runs after the next frame (and schedules one).
    void addAfterFrameCallback(std::function<void()> callback);
    // Asks for a frame; frames are coalesced into one event.
    void scheduleFrame();
    int frameCount() const { return m_frames; }

    // Called by the view controller: entry point on the event loop.
    void start();

    // Work to wait for on shutdown (worker futures); see drainOnShutdown.
    void keepAliveUntilShutdown(std::function<void()> waitForWork);

signals:
    void frameProduced(int frameNumber);

private:
    void produceFrame();

    using EntryFunction = void (*)(const std::vector<std::string> *arguments);

    EngineProject m_project;
    std::unique_ptr<QLibrary> m_library;
    EntryFunction m_entry = nullptr;
    QString m_loadError;
    std::unique_ptr<Messenger> m_messenger;
    std::map<std::string, std::unique_ptr<PluginRegistrar>> m_registrars;
    std::vector<std::string> m_registrationOrder;
    std::function<void()> m_nextFrame;
    std::vector<std::function<void()>> m_afterFrame;
    std::vector<std::function<void()>> m_shutdownWaits;
    MessageHook m_messageHook;
    View *m_view = nullptr; // owned by the view controller, which outlives neither
    bool m_rootStarted = false;
    bool m_frameScheduled = false;
    int m_frames = 0;
    int m_fontReloads = 0;
};

// The engine's view: the native window that the host makes its content. Holds the root view.
class VELMORIN_ENGINE_EXPORT View
{
public:
    View(Engine *engine, int width, int height);
    ~View();
    View(const View &) = delete;
    View &operator=(const View &) = delete;

    // The view's native window: an opaque handle (on Windows an HWND; here the QWidget).
    void *nativeWindow() const;
    QWidget *widget() const;

private:
    // Guarded: once the host has made the view its content, the host window may delete it first.
    QPointer<QWidget> m_widget;
};

// Creates and owns the engine, then the view of the given size. engine() and view() are null when
// either could not be made.
class VELMORIN_ENGINE_EXPORT ViewController
{
public:
    ViewController(int width, int height, const EngineProject &project);
    ~ViewController();
    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    Engine *engine() const { return m_engine.get(); }
    View *view() const { return m_view.get(); }
    void forceRedraw();

private:
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<View> m_view;
};

// The DPI of a monitor (an opaque HMONITOR handle: the QScreen here); 96 at 100 %.
VELMORIN_ENGINE_EXPORT std::uint32_t dpiForMonitor(void *monitor);

} // namespace velmorin::engine

// The application library exports this function; the engine calls it with the entry-point arguments.
#define VELMORIN_APP_ENTRY_SYMBOL "velmorin_app_entry"
