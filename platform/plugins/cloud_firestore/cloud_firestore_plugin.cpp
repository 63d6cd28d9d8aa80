/*
 * Answers the "velmorin/cloud_firestore" channel: ping gives true and every other method gives
 * not-implemented; nothing is stored.
 */
#include "cloud_firestore_plugin.h"

#include "cloud_firestore_channel.h"

#include <QPointer>

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;
namespace channel = cloud_firestore_channel;
using engine::MethodCall;
using engine::MethodReply;

CloudFirestorePlugin::CloudFirestorePlugin(engine::Messenger *messenger)
    : QObject(messenger)
{
}

CloudFirestorePlugin *CloudFirestorePlugin::install(engine::Messenger *messenger)
{
    auto *plugin = new CloudFirestorePlugin(messenger);
    QPointer<CloudFirestorePlugin> guard(plugin);
    // The handler holds only a guarded pointer, so a call arriving after the plugin is destroyed
    // is answered "unavailable" rather than reaching a deleted object.
    messenger->setHandler(channel::channelName, [guard](const MethodCall &call, const MethodReply &reply) {
        if (guard)
            guard->handle(call, reply);
        else
            reply.error(u"unavailable"_s, u"The document database plugin is gone."_s);
    });
    return plugin;
}

void CloudFirestorePlugin::handle(const MethodCall &call, const MethodReply &reply)
{
    if (call.method == channel::methodPing) {
        reply.success(true);
        return;
    }
    reply.notImplemented();
}

void installCloudFirestorePlugin(engine::Messenger *messenger)
{
    CloudFirestorePlugin::install(messenger);
}

} // namespace velmorin::plugins

// Installs on the registrar's messenger; the plugin becomes that messenger's child and goes away
// with it.
void CloudFirestorePluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar)
{
    velmorin::plugins::CloudFirestorePlugin::install(registrar->messenger());
}
