#pragma once

#include "platform/engine/engine.h"

#include <QObject>
#include <QUrl>

#include <functional>

namespace velmorin::plugins {

// The URL opening plugin: serves "velmorin/url_opening" (see url_opening_channel.h). A link is
// handed to the desktop's own program for its scheme (QDesktopServices), never opened inside the
// application, and only when the desktop has such a program: the default that `xdg-mime query
// default x-scheme-handler/<scheme>` names, installed as a desktop file in the XDG applications
// folders. Without one both methods answer false and nothing is started. UI thread only.
class UrlOpeningPlugin : public QObject
{
    Q_OBJECT
public:
    // Installs the plugin's handler on the messenger; the plugin is a child of the messenger.
    static UrlOpeningPlugin *install(engine::Messenger *messenger);

    // Whether the link's scheme is one the plugin opens: http or https with a host, or mailto.
    static bool isLaunchable(const QUrl &url);

    // What hands a link to the desktop; returns whether it was taken. Replaceable for tests (an
    // empty opener restores QDesktopServices::openUrl). Process-wide.
    using Opener = std::function<bool(const QUrl &url)>;
    static void setOpener(Opener opener);

private:
    explicit UrlOpeningPlugin(engine::Messenger *messenger);
    void handle(const engine::ChannelCall &call, const engine::ChannelReply &reply);
    // Asks the desktop for its program of the scheme without blocking; done runs once, later.
    void findProgramFor(const QString &scheme, std::function<void(bool found)> done);
};

// Installs the plugin on a bare messenger (tests, or an embedder without a registrar).
void installUrlOpeningPlugin(engine::Messenger *messenger);

} // namespace velmorin::plugins

// Registers the plugin with the engine under the name "UrlOpeningPlugin" (called by the host).
void UrlOpeningPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
