/*
 * Loads the application library into an Engine, runs its entry function from the event loop, and
 * produces frames by laying out and grabbing the view's widget. ViewController builds the Engine,
 * then a View that attaches itself to it, then starts the entry; its destructor tears them down in
 * the reverse order. Frame requests are coalesced into one queued timer event, after which the
 * one-shot next-frame callback and the after-frame callbacks run. A file-level pointer publishes
 * the one valid engine.
 */
#include "engine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QLibrary>
#include <QLoggingCategory>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <iostream>

Q_LOGGING_CATEGORY(lcEngine, "velmorin.engine")

namespace velmorin::engine {

namespace {

// Set only by a valid Engine's constructor and cleared only by that engine's destructor; a later
// valid engine overwrites it.
Engine *g_current = nullptr;

// Always joins with a backslash; resolve turns either separator into '/' later.
std::wstring joinPath(const std::wstring &directory, const std::wstring &name)
{
    return directory + L"\\" + name;
}

// The engine's view: a plain container whose only child is the root view.
class ViewWidget : public QWidget
{
public:
    ViewWidget()
    {
        setObjectName(QStringLiteral("velmorin.engine.view"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        setFocusPolicy(Qt::StrongFocus);
    }
};

} // namespace

EngineProject::EngineProject(const std::wstring &dataDirectory)
    : m_assetsPath(joinPath(dataDirectory, assetDirectoryName))
    , m_icuDataPath(joinPath(dataDirectory, L"icudtl.dat"))
    , m_applicationPath(joinPath(dataDirectory, L"app.so"))
{
}

// Example: for an executable in /opt/app, L"data\\app.so" becomes /opt/app/data/app.so; an
// absolute path is only normalised by cleanPath.
QString EngineProject::resolve(const std::wstring &path)
{
    QString text = QString::fromStdWString(path);
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(text))
        return QDir::cleanPath(text);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + text);
}

PluginRegistrar::PluginRegistrar(std::string name, Engine *engine)
    : m_name(std::move(name))
    , m_engine(engine)
{
}

Messenger *PluginRegistrar::messenger() const
{
    return m_engine->messenger();
}

View *PluginRegistrar::view() const
{
    return m_engine->view();
}

Engine::Engine(const EngineProject &project)
    : m_project(project)
    , m_messenger(std::make_unique<Messenger>())
{
    // Each failure leaves m_entry null and sets m_loadError, so isValid() is false and this engine
    // never becomes current.
    const QString path = EngineProject::resolve(project.applicationPath());
    if (!QFileInfo::exists(path)) {
        m_loadError = QStringLiteral("%1: no such file").arg(path);
    } else {
        m_library = std::make_unique<QLibrary>(path);
        // app.so stays mapped until the process ends: nothing here ever unloads it, so no code of
        // it can run after an unload.
        m_library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
        if (!m_library->load()) {
            m_loadError = m_library->errorString();
        } else {
            // An empty entrypoint name selects the default exported symbol.
            const char *symbol = project.entrypoint().empty() ? VELMORIN_APP_ENTRY_SYMBOL
                                                              : project.entrypoint().c_str();
            m_entry = reinterpret_cast<EntryFunction>(m_library->resolve(symbol));
            if (!m_entry)
                m_loadError = QStringLiteral("%1: no entry function %2")
                                  .arg(path, QString::fromLatin1(symbol));
        }
    }
    if (!m_loadError.isEmpty())
        qCWarning(lcEngine).noquote() << "cannot load the application:" << m_loadError;
    if (isValid())
        g_current = this;
}

Engine::~Engine()
{
    // Blocks on each registered wait, in registration order, before the engine's members are
    // destroyed.
    for (auto &wait : m_shutdownWaits)
        wait();
    if (g_current == this)
        g_current = nullptr;
}

Engine *Engine::current()
{
    return g_current;
}

PluginRegistrarRef Engine::registrarForPlugin(const std::string &pluginName)
{
    // operator[] inserts an empty slot on first lookup; only then is a registrar made and its name
    // recorded, so a repeated name keeps one registrar and one place in the order.
    auto &slot = m_registrars[pluginName];
    if (!slot) {
        slot = std::make_unique<PluginRegistrar>(pluginName, this);
        m_registrationOrder.push_back(pluginName);
    }
    return slot.get();
}

std::vector<std::string> Engine::registeredPluginNames() const
{
    return m_registrationOrder;
}

void Engine::setNextFrameCallback(std::function<void()> callback)
{
    m_nextFrame = std::move(callback);
}

std::optional<std::intptr_t> Engine::processExternalWindowMessage(void *window, unsigned message,
                                                                  std::uintptr_t wparam, std::intptr_t lparam)
{
    if (m_messageHook)
        return m_messageHook(window, message, wparam, lparam);
    return std::nullopt;
}

void Engine::reloadSystemFonts()
{
    // Counts the call and asks the started root, if any, for a repaint.
    ++m_fontReloads;
    if (QWidget *root = rootWidget())
        root->update();
}

void Engine::resyncOutputStreams()
{
    std::fflush(stdout);
    std::fflush(stderr);
    // Flushes the C streams first, so text buffered there is written before the C++ streams are
    // synced with them again.
    std::ios::sync_with_stdio(true);
}

void Engine::attachView(View *view)
{
    m_view = view;
}

void Engine::startRootView(QWidget *root)
{
    // Without a view or with a null root the call is ignored and no frame is scheduled.
    if (!m_view || !root)
        return;
    QWidget *container = m_view->widget();
    // The previous root leaves the layout and is deleted later, so the new root becomes item 0,
    // which rootWidget reads.
    if (QWidget *old = rootWidget()) {
        container->layout()->removeWidget(old);
        old->deleteLater();
    }
    root->setParent(container);
    container->layout()->addWidget(root);
    root->show();
    m_rootStarted = true;
    scheduleFrame();
}

QWidget *Engine::rootWidget() const
{
    if (!m_view || !m_rootStarted)
        return nullptr;
    QLayout *layout = m_view->widget()->layout();
    // The root is the first layout item; null until startRootView has run.
    return layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr;
}

void Engine::addAfterFrameCallback(std::function<void()> callback)
{
    m_afterFrame.push_back(std::move(callback));
    scheduleFrame();
}

void Engine::scheduleFrame()
{
    // Only one queued timer at a time: any number of requests within one turn produce a single
    // frame.
    if (m_frameScheduled)
        return;
    m_frameScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before producing, so callbacks run inside produceFrame can schedule the next
        // frame.
        m_frameScheduled = false;
        produceFrame();
    });
}

// When no frame is produced, the next-frame and after-frame callbacks stay queued for a later
// frame.
void Engine::produceFrame()
{
    // Before the app has started its root view there is nothing to draw, so no frame.
    if (!m_rootStarted || !m_view)
        return;
    QWidget *container = m_view->widget();
    container->ensurePolished();
    if (container->layout())
        container->layout()->activate();
    // Build, lay out and render the tree once; works while the window is still hidden.
    (void)container->grab();
    ++m_frames;

    // Callbacks are moved out before they run, so any added while running wait for the following
    // frame.
    auto next = std::exchange(m_nextFrame, {});
    if (next)
        next();
    auto callbacks = std::exchange(m_afterFrame, {});
    for (auto &callback : callbacks)
        callback();
    emit frameProduced(m_frames);
}

void Engine::start()
{
    // An invalid engine does nothing.
    if (!m_entry)
        return;
    // Queued, so the host has registered every plugin before the app's first channel call.
    QTimer::singleShot(0, this, [this] { m_entry(&m_project.entrypointArguments()); });
}

void Engine::keepAliveUntilShutdown(std::function<void()> waitForWork)
{
    m_shutdownWaits.push_back(std::move(waitForWork));
}

QString Engine::assetsDirectory() const
{
    return EngineProject::resolve(m_project.assetsPath());
}

View::View(Engine *engine, int width, int height)
    : m_widget(new ViewWidget)
{
    // The View registers itself, and the engine keeps this raw pointer until the controller
    // detaches it.
    m_widget->resize(width, height);
    engine->attachView(this);
}

View::~View()
{
    // Deletes the widget only if the host has not already done so; otherwise the QPointer is null
    // and nothing is deleted.
    delete m_widget.data();
}

void *View::nativeWindow() const
{
    return m_widget.data();
}

QWidget *View::widget() const
{
    return m_widget.data();
}

ViewController::ViewController(int width, int height, const EngineProject &project)
{
    auto engine = std::make_unique<Engine>(project);
    if (!engine->isValid())
        return;
    m_engine = std::move(engine);
    m_view = std::make_unique<View>(m_engine.get(), width, height);
    m_engine->start();
}

ViewController::~ViewController()
{
    // The app's widgets go first, then running workers finish, then the engine shuts down.
    m_view.reset();
    if (m_engine)
        m_engine->attachView(nullptr);
    // Waits for every task in the global thread pool, so worker threads have finished before the
    // engine and its shutdown waits run.
    QThreadPool::globalInstance()->waitForDone();
    m_engine.reset();
}

void ViewController::forceRedraw()
{
    if (m_engine)
        m_engine->scheduleFrame();
}

// A null handle uses the primary screen, and no screen gives 96; e.g. 96 logical DPI at a device
// ratio of 1.5 gives 144.
std::uint32_t dpiForMonitor(void *monitor)
{
    auto *screen = static_cast<QScreen *>(monitor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 96;
    return static_cast<std::uint32_t>(qRound(screen->logicalDotsPerInch() * screen->devicePixelRatio()));
}

} // namespace velmorin::engine
