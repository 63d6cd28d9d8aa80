#pragma once

#include "platform/engine/engine.h"

#include <QObject>
#include <QThread>

namespace velmorin::engine {
class Messenger;
}

namespace velmorin::plugins {

class PageRenderingWorker;

// The PDF page rendering plugin: serves the channel "velmorin/page_rendering" (see
// page_rendering_channel.h). Every document it opens lives on one render thread of its own; calls are
// taken on the UI thread, run in order on that thread, and their replies reach the caller on its
// event loop. The PDF module serialises its engine behind one lock, so each call is kept short (one
// page per render).
class PageRenderingPlugin : public QObject
{
    Q_OBJECT
public:
    // Installs the plugin's handler on the messenger; the plugin is a child of the messenger.
    static PageRenderingPlugin *install(engine::Messenger *messenger);

    // Stops the render thread after the call in progress; open documents are closed.
    ~PageRenderingPlugin() override;

private:
    explicit PageRenderingPlugin(engine::Messenger *messenger);
    void handle(const engine::ChannelCall &call, const engine::ChannelReply &reply);

    QThread m_thread;
    PageRenderingWorker *m_worker = nullptr;
};

} // namespace velmorin::plugins

// Registers the plugin with the engine (called by the host at start-up).
void PageRenderingPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
