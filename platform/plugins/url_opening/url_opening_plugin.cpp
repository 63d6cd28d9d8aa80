#include "url_opening_plugin.h"

#include "platform/channels/url_opening_channel.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcUrlOpening, "velmorin.url_opening")

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;
namespace channel = url_opening_channel;
using engine::ChannelCall;
using engine::ChannelReply;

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

// Whether a desktop file id names a program installed in the applications folders of the XDG data
// directories ($XDG_DATA_HOME, $XDG_DATA_DIRS).
bool isInstalledProgram(const QString &desktopId)
{
    if (!desktopId.endsWith(".desktop"_L1) || desktopId.contains(u'/'))
        return false;
    return !QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId).isEmpty();
}

} // namespace

void UrlOpeningPlugin::findProgramFor(const QString &scheme, std::function<void(bool found)> done)
{
    // The desktop's own answer: xdg-mime follows the desktop's settings (mimeapps.list, the desktop
    // environment's tool). A default that names an uninstalled program counts as none.
    auto *query = new QProcess(this);
    query->setProgram(u"xdg-mime"_s);
    query->setArguments({u"query"_s, u"default"_s, u"x-scheme-handler/"_s + scheme});
    query->setStandardErrorFile(QProcess::nullDevice());
    connect(query, &QProcess::finished, this, [query, done](int exitCode, QProcess::ExitStatus status) {
        query->deleteLater();
        const QString desktopId = QString::fromLocal8Bit(query->readAllStandardOutput()).trimmed();
        done(status == QProcess::NormalExit && exitCode == 0 && isInstalledProgram(desktopId));
    });
    connect(query, &QProcess::errorOccurred, this, [query, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // finished follows
        qCWarning(lcUrlOpening) << "xdg-mime cannot be started; no link can be opened";
        query->deleteLater();
        done(false);
    });
    query->start();
}

UrlOpeningPlugin::UrlOpeningPlugin(engine::Messenger *messenger)
    : QObject(messenger)
{
}

UrlOpeningPlugin *UrlOpeningPlugin::install(engine::Messenger *messenger)
{
    auto *plugin = new UrlOpeningPlugin(messenger);
    QPointer<UrlOpeningPlugin> guard(plugin);
    messenger->setHandler(channel::channelName, [guard](const ChannelCall &call, const ChannelReply &reply) {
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

void UrlOpeningPlugin::handle(const ChannelCall &call, const ChannelReply &reply)
{
    const bool launch = call.method == channel::methodOpen;
    if (!launch && call.method != channel::methodCanOpen) {
        reply.notImplemented();
        return;
    }
    const QUrl url = urlArgument(call.arguments);
    if (!isLaunchable(url)) {
        if (launch)
            qCInfo(lcUrlOpening) << "not opening a link of scheme" << url.scheme();
        reply.success(false);
        return;
    }
    // Only a link whose scheme has a program on this desktop is opened: without one the desktop's
    // fallbacks would start some other program (a browser for a mail link), or nothing at all.
    const QString scheme = url.scheme().toLower();
    findProgramFor(scheme, [launch, url, scheme, reply](bool found) {
        if (!found) {
            qCInfo(lcUrlOpening) << "no program on this desktop for links of scheme" << scheme;
            reply.success(false);
            return;
        }
        reply.success(launch ? openWithDesktop(url) : true);
    });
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
