/*
 * Answers the document database channel: ping gives true and every other method gives
 * not-implemented; nothing is stored or read.
 */
#include "document_database_plugin.h"

#include "platform/channels/document_database_channel.h"

#include <QPointer>

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;
namespace channel = document_database_channel;
using engine::ChannelCall;
using engine::ChannelReply;

DocumentDatabasePlugin::DocumentDatabasePlugin(engine::Messenger *messenger)
    : QObject(messenger)
{
}

DocumentDatabasePlugin *DocumentDatabasePlugin::install(engine::Messenger *messenger)
{
    auto *plugin = new DocumentDatabasePlugin(messenger);
    QPointer<DocumentDatabasePlugin> guard(plugin);
    // Because the messenger may keep the handler after the plugin is destroyed, the lambda checks
    // its guarded pointer and answers "unavailable" instead.
    messenger->setHandler(channel::channelName, [guard](const ChannelCall &call, const ChannelReply &reply) {
        if (guard)
            guard->handle(call, reply);
        else
            reply.error(u"unavailable"_s, u"The document database plugin is gone."_s);
    });
    return plugin;
}

void DocumentDatabasePlugin::handle(const ChannelCall &call, const ChannelReply &reply)
{
    // Method names are matched exactly; an unknown or empty method falls through to
    // notImplemented.
    if (call.method == channel::methodPing) {
        reply.success(true);
        return;
    }
    reply.notImplemented();
}

void installDocumentDatabasePlugin(engine::Messenger *messenger)
{
    DocumentDatabasePlugin::install(messenger);
}

} // namespace velmorin::plugins

// Uses the registrar's messenger, which becomes the plugin's parent.
void DocumentDatabasePluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar)
{
    velmorin::plugins::DocumentDatabasePlugin::install(registrar->messenger());
}
