/*
 * Answers URL calls from the messenger. canLaunch replies whether the URL passes isLaunchable.
 * launch first applies the same check, then hands a passing URL to openWithDesktop. install
 * registers a handler guarded by a QPointer. openWithDesktop uses the process-wide opener stored
 * by setOpener when one is set, else QDesktopServices::openUrl.
 */
#include "url_launcher_plugin.h"

#include "url_launcher_channel.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcUrlLauncher, "velmorin.url_launcher")

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;
namespace channel = url_launcher_channel;
using engine::MethodCall;
using engine::MethodReply;

namespace {

UrlLauncherPlugin::Opener &opener()
{
    // Empty until setOpener stores one; storing an empty opener again means the desktop default.
    static UrlLauncherPlugin::Opener instance;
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
    // A missing url key gives an empty string, hence an invalid QUrl that isLaunchable refuses.
    const QVariant value = arguments.toMap().value(channel::keyUrl);
    if (value.typeId() == QMetaType::QUrl)
        return value.toUrl();
    return QUrl(value.toString(), QUrl::StrictMode);
}

} // namespace

UrlLauncherPlugin::UrlLauncherPlugin(engine::Messenger *messenger)
    : QObject(messenger)
{
}

UrlLauncherPlugin *UrlLauncherPlugin::install(engine::Messenger *messenger)
{
    auto *plugin = new UrlLauncherPlugin(messenger);
    QPointer<UrlLauncherPlugin> guard(plugin);
    messenger->setHandler(channel::channelName, [guard](const MethodCall &call, const MethodReply &reply) {
        if (guard)
            guard->handle(call, reply);
        else
            reply.error(u"unavailable"_s, u"The URL opening plugin is gone."_s);
    });
    return plugin;
}

bool UrlLauncherPlugin::isLaunchable(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // http and https need a host, so a URL whose host part is empty is refused.
    if (scheme == "http"_L1 || scheme == "https"_L1)
        return !url.host().isEmpty();
    // A mailto needs a recipient path or a query; one with only a query, such as a subject, still
    // passes.
    if (scheme == "mailto"_L1)
        return !url.path().isEmpty() || url.hasQuery();
    // Every other scheme, including file, is refused.
    return false;
}

void UrlLauncherPlugin::setOpener(Opener replacement)
{
    opener() = std::move(replacement);
}

void UrlLauncherPlugin::handle(const MethodCall &call, const MethodReply &reply)
{
    if (call.method == channel::methodCanLaunch) {
        reply.success(isLaunchable(urlArgument(call.arguments)));
        return;
    }
    if (call.method == channel::methodLaunch) {
        const QUrl url = urlArgument(call.arguments);
        if (!isLaunchable(url)) {
            qCInfo(lcUrlLauncher) << "not opening a link of scheme" << url.scheme();
            // A refused link is answered as a success carrying false, not as an error.
            reply.success(false);
            return;
        }
        reply.success(openWithDesktop(url));
        return;
    }
    reply.notImplemented();
}

void installUrlLauncherPlugin(engine::Messenger *messenger)
{
    UrlLauncherPlugin::install(messenger);
}

} // namespace velmorin::plugins

void UrlLauncherWindowsRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar)
{
    velmorin::plugins::UrlLauncherPlugin::install(registrar->messenger());
}
