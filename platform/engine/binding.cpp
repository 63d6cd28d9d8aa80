/*
 * Routes each app-facing call to the current Engine when there is one, and otherwise to a
 * fallback: a process-wide messenger, a plain top-level show, a zero-delay timer or an empty asset
 * path. detach wraps a task in a coroutine that turns any failure into a logged warning.
 */
#include "binding.h"

#include "engine.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>

Q_LOGGING_CATEGORY(lcBinding, "velmorin.binding")

namespace velmorin::engine {

namespace {

// Made on first use and never deleted, so any CallChannel holding this pointer stays usable.
Messenger &standaloneMessenger()
{
    static Messenger *messenger = new Messenger; // lives as long as the process
    return *messenger;
}

// Catches every exception type, so a failed detached task only logs a warning in the
// velmorin.binding category.
QCoro::Task<> runDetached(QCoro::Task<> task, QByteArray what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        qCWarning(lcBinding).noquote() << what << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcBinding).noquote() << what << "failed";
    }
}

} // namespace

void Binding::initialize()
{
    (void)messenger();
}

Messenger *Binding::messenger()
{
    // Engine::current() is set only by a valid engine and cleared by its destructor, so after
    // shutdown this returns the standalone messenger again.
    if (Engine *engine = Engine::current())
        return engine->messenger();
    return &standaloneMessenger();
}

CallChannel Binding::channel(const QString &name)
{
    return CallChannel(messenger(), name);
}

void Binding::startRootView(QWidget *root)
{
    if (Engine *engine = Engine::current()) {
        engine->startRootView(root);
        return;
    }
    root->show();
}

void Binding::addAfterFrameCallback(std::function<void()> callback)
{
    if (Engine *engine = Engine::current()) {
        engine->addAfterFrameCallback(std::move(callback));
        return;
    }
    // Without an engine there are no frames, so the callback just runs on the next turn of the
    // event loop.
    QTimer::singleShot(0, std::move(callback));
}

QString Binding::assetsDirectory()
{
    if (Engine *engine = Engine::current())
        return engine->assetsDirectory();
    return {};
}

void Binding::detach(QCoro::Task<> task, const char *what)
{
    // The wrapper starts at once and owns the task; its own frame frees itself when done.
    runDetached(std::move(task), QByteArray(what));
}

} // namespace velmorin::engine
