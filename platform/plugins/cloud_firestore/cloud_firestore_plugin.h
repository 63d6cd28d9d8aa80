#pragma once

#include "platform/engine/engine.h"

#include <QObject>

// The host exports this plugin's registration function under its own name.
#if defined(_WIN32)
#define CLOUD_FIRESTORE_PLUGIN_EXPORT __declspec(dllexport)
#else
#define CLOUD_FIRESTORE_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace velmorin::plugins {

// The document database plugin, a stand-in: serves "velmorin/cloud_firestore" (see
// cloud_firestore_channel.h) so that the channel exists and answers; it stores nothing.
class CloudFirestorePlugin : public QObject
{
    Q_OBJECT
public:
    // Installs the plugin's handler on the messenger; the plugin is a child of the messenger.
    static CloudFirestorePlugin *install(engine::Messenger *messenger);

private:
    explicit CloudFirestorePlugin(engine::Messenger *messenger);
    void handle(const engine::MethodCall &call, const engine::MethodReply &reply);
};

// Installs the plugin on a bare messenger (tests, or an embedder without a registrar).
void installCloudFirestorePlugin(engine::Messenger *messenger);

} // namespace velmorin::plugins

extern "C" {
// Registers the plugin with the engine under the name "CloudFirestorePluginCApi" (called by the host).
CLOUD_FIRESTORE_PLUGIN_EXPORT void CloudFirestorePluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
}
