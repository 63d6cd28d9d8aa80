#pragma once

#include "engine_export.h"
#include "messenger.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace velmorin::engine {

// The application's side of the engine: what app code calls instead of talking to the Engine.
// Works without an engine too (unit tests): then a process-wide messenger stands in, and startRootView
// only shows the root as a top-level widget.
class VELMORIN_ENGINE_EXPORT Binding
{
public:
    // Makes sure the binding exists, so channels can be used before the first view is started.
    static void initialize();

    static Messenger *messenger();
    static CallChannel channel(const QString &name);

    // Starts the application with its root view; frames are produced from then on.
    static void startRootView(QWidget *root);
    // Runs once after the next frame.
    static void addAfterFrameCallback(std::function<void()> callback);

    // The asset directory (fonts, ...), or an empty text without an engine.
    static QString assetsDirectory();

    // Starts a task that nobody awaits; its failure is logged with the given description.
    static void detach(QCoro::Task<> task, const char *what);
};

} // namespace velmorin::engine
