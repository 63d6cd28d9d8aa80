#pragma once

#include "platform/engine/engine.h"

#include <QObject>

// The host exports this plugin's registration function under its own name.
#if defined(_WIN32)
#define DOCUMENT_DATABASE_PLUGIN_EXPORT __declspec(dllexport)
#else
#define DOCUMENT_DATABASE_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace velmorin::plugins {

// The document database plugin, a stand-in: serves "velmorin/document_database" (see
// document_database_channel.h) so that the channel exists and answers; it stores nothing.
class DocumentDatabasePlugin : public QObject
{
    Q_OBJECT
public:
    // Installs the plugin's handler on the messenger; the plugin is a child of the messenger.
    static DocumentDatabasePlugin *install(engine::Messenger *messenger);

private:
    explicit DocumentDatabasePlugin(engine::Messenger *messenger);
    void handle(const engine::ChannelCall &call, const engine::ChannelReply &reply);
};

// Installs the plugin on a bare messenger (tests, or an embedder without a registrar).
void installDocumentDatabasePlugin(engine::Messenger *messenger);

} // namespace velmorin::plugins

extern "C" {
// Registers the plugin with the engine under the name "DocumentDatabasePlugin" (called by the host).
DOCUMENT_DATABASE_PLUGIN_EXPORT void DocumentDatabasePluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
}
