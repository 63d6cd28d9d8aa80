#pragma once

#include "platform/engine/engine.h"

#include <QObject>

namespace velmorin::plugins {

// The printing plugin, a stand-in: serves "velmorin/printing" (see printing_channel.h) and reports
// the system's printers; it prints nothing. UI thread only.
class PrintingPlugin : public QObject
{
    Q_OBJECT
public:
    // Installs the plugin's handler on the messenger; the plugin is a child of the messenger.
    static PrintingPlugin *install(engine::Messenger *messenger);

private:
    explicit PrintingPlugin(engine::Messenger *messenger);
    void handle(const engine::ChannelCall &call, const engine::ChannelReply &reply);
};

// Installs the plugin on a bare messenger (tests, or an embedder without a registrar).
void installPrintingPlugin(engine::Messenger *messenger);

} // namespace velmorin::plugins

// Registers the plugin with the engine under the name "PrintingPlugin" (called by the host).
void PrintingPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
