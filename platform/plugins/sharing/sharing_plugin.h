#pragma once

#include "platform/engine/engine.h"
#include "share_desktop.h"
#include "share_sheet.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace velmorin::plugins {

// The sharing plugin: serves "velmorin/sharing" (see sharing_channel.h). Each call opens a
// ShareSheet over the application's window (open(), never exec()) and answers when it closes, also
// when the window takes it down unanswered ("dismissed"). UI thread only.
class SharingPlugin : public QObject
{
    Q_OBJECT
public:
    using WindowProvider = std::function<QWidget *()>;

    // Installs the plugin's handler on the messenger; the plugin is a child of the messenger.
    // window gives the sheet's parent; without one the application's active window is used.
    static SharingPlugin *install(engine::Messenger *messenger, WindowProvider window = {});

    // The desktop programs the sheets' actions use; empty members stand for the system's. For tests
    // (recorders); process-wide, read when a sheet opens.
    static void setDesktop(ShareDesktop desktop);

    // The sheet of the call in progress, or null (the last one opened while several are shown).
    ShareSheet *currentSheet() const { return m_current; }

private:
    SharingPlugin(engine::Messenger *messenger, WindowProvider window);
    void handle(const engine::ChannelCall &call, const engine::ChannelReply &reply);
    void shareFiles(const QVariantMap &arguments, const engine::ChannelReply &reply);
    void shareText(const QVariantMap &arguments, const engine::ChannelReply &reply);

    WindowProvider m_window;
    QPointer<ShareSheet> m_current;
};

// Installs the plugin on a bare messenger (tests, or an embedder without a registrar).
void installSharingPlugin(engine::Messenger *messenger);

} // namespace velmorin::plugins

// Registers the plugin with the engine under the name "SharingPlugin" (called by the host).
void SharingPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
