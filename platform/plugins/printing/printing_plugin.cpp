/*
 * Answers the printing channel's printingInfo method with the system's printer names, the default
 * printer and whether any printer exists; every other method gets notImplemented. Without
 * VELMORIN_HAVE_PRINT_SUPPORT the list and the default stay empty, so canPrint is false.
 */
#include "printing_plugin.h"

#include "platform/channels/printing_channel.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#ifdef VELMORIN_HAVE_PRINT_SUPPORT
#include <QPrinterInfo>
#endif

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;
namespace channel = printing_channel;
using engine::ChannelCall;
using engine::ChannelReply;

namespace {

QVariantMap printingInfo()
{
    QStringList printers;
    QString defaultPrinter;
#ifdef VELMORIN_HAVE_PRINT_SUPPORT
    printers = QPrinterInfo::availablePrinterNames();
    defaultPrinter = QPrinterInfo::defaultPrinterName();
#endif
    // canPrint follows the list alone: it is true whenever at least one printer name was found,
    // even if no default is set.
    return {
        {channel::keyCanPrint, !printers.isEmpty()},
        {channel::keyPrinters, printers},
        {channel::keyDefaultPrinter, defaultPrinter},
    };
}

} // namespace

PrintingPlugin::PrintingPlugin(engine::Messenger *messenger)
    : QObject(messenger)
{
}

PrintingPlugin *PrintingPlugin::install(engine::Messenger *messenger)
{
    auto *plugin = new PrintingPlugin(messenger);
    QPointer<PrintingPlugin> guard(plugin);
    // The handler holds the plugin through a QPointer; once the plugin is deleted, calls get an
    // unavailable error instead.
    messenger->setHandler(channel::channelName, [guard](const ChannelCall &call, const ChannelReply &reply) {
        if (guard)
            guard->handle(call, reply);
        else
            reply.error(u"unavailable"_s, u"The printing plugin is gone."_s);
    });
    return plugin;
}

void PrintingPlugin::handle(const ChannelCall &call, const ChannelReply &reply)
{
    if (call.method == channel::methodPrintingInfo) {
        reply.success(printingInfo());
        return;
    }
    reply.notImplemented();
}

void installPrintingPlugin(engine::Messenger *messenger)
{
    PrintingPlugin::install(messenger);
}

} // namespace velmorin::plugins

void PrintingPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar)
{
    // Installs the plugin on the registrar's messenger, which then owns it.
    velmorin::plugins::PrintingPlugin::install(registrar->messenger());
}
