#include "url_opening_plugin.h"

#include "platform/channels/url_opening_channel.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcUrlOpening, "velmorin.url_opening")

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;
namespace channel = url_opening_channel;
using engine::MethodCall;
using engine::MethodReply;

namespace {

UrlOpeningPlugin::Opener &opener()
{
    static UrlOpeningPlugin::Opener instance;
    return instance;
}

bool openWithDesktop(const QUrl &url)
{
    if (const auto &replaced = opener())
        return replaced(url);
    return QDesktopServices::openUrl(url);
}

// The argument as a URL, parsed strictly: a text that is not a valid URL gives an invalid QUrl.
QUrl urlArgument(const QVariant &arguments)
{
    const QVariant value = arguments.toMap().value(channel::keyUrl);
    if (value.typeId() == QMetaType::QUrl)
        return value.toUrl();
    return QUrl(value.toString(), QUrl::StrictMode);
}

} // namespace

UrlOpeningPlugin::UrlOpeningPlugin(engine::Messenger *messenger)
    : QObject(messenger)
{
}

UrlOpeningPlugin *UrlOpeningPlugin::install(engine::Messenger *messenger)
{
    auto *plugin = new UrlOpeningPlugin(messenger);
    QPointer<UrlOpeningPlugin> guard(plugin);
    messenger->setHandler(channel::channelName, [guard](const MethodCall &call, const MethodReply &reply) {
        if (guard)
            guard->handle(call, reply);
        else
            reply.error(u"unavailable"_s, u"The URL opening plugin is gone."_s);
    });
    return plugin;
}

bool UrlOpeningPlugin::isLaunchable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "http"_L1 || scheme == "https"_L1)
        return !url.host().isEmpty();
    if (scheme == "mailto"_L1)
        return !url.path().isEmpty() || url.hasQuery();
    return false;
}

void UrlOpeningPlugin::setOpener(Opener replacement)
{
    opener() = std::move(replacement);
}

void UrlOpeningPlugin::handle(const MethodCall &call, const MethodReply &reply)
{
    if (call.method == channel::methodCanLaunch) {
        reply.success(isLaunchable(urlArgument(call.arguments)));
        return;
    }
    if (call.method == channel::methodLaunch) {
        const QUrl url = urlArgument(call.arguments);
        if (!isLaunchable(url)) {
            qCInfo(lcUrlOpening) << "not opening a link of scheme" << url.scheme();
            reply.success(false);
            return;
        }
        reply.success(openWithDesktop(url));
        return;
    }
    reply.notImplemented();
}

void installUrlOpeningPlugin(engine::Messenger *messenger)
{
    UrlOpeningPlugin::install(messenger);
}

} // namespace velmorin::plugins

void UrlOpeningPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar)
{
    velmorin::plugins::UrlOpeningPlugin::install(registrar->messenger());
}
