/*
 * Serves sharing calls from the messenger by opening a ShareSheet and replying when the sheet
 * ends. install creates the plugin as the messenger's child and registers a handler that reaches
 * handle through a guarded pointer. handle dispatches on the method name; shareText strips any
 * paths and reuses shareFiles. shareFiles checks the arguments, turns each path into an absolute
 * file path and opens the sheet over the window provider's widget, replying later from the sheet's
 * finished or destroyed signal. Each sheet receives its own copy of the process-wide ShareDesktop
 * that setDesktop replaces.
 */
#include "sharing_plugin.h"

#include "platform/channels/sharing_channel.h"
#include "share_sheet.h"

#include <QApplication>
#include <QFileInfo>
#include <QWidget>

#include <utility>

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;
namespace channel = sharing_channel;
using engine::ChannelCall;
using engine::ChannelReply;

namespace {

ShareDesktop &desktop()
{
    // Process-wide; setDesktop replaces it, and since each sheet takes it by value, a replacement
    // only affects sheets opened afterwards.
    static ShareDesktop instance;
    return instance;
}

QWidget *activeWindow()
{
    return QApplication::activeWindow();
}

bool isText(const QVariant &value)
{
    // An absent key, a null value or a string all count as text; toString turns the first two into
    // an empty string.
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::QString;
}

} // namespace

// An empty window provider falls back to the application's active window, looked up at each call.
SharingPlugin::SharingPlugin(engine::Messenger *messenger, WindowProvider window)
    : QObject(messenger)
    , m_window(window ? std::move(window) : WindowProvider(activeWindow))
{
}

SharingPlugin *SharingPlugin::install(engine::Messenger *messenger, WindowProvider window)
{
    auto *plugin = new SharingPlugin(messenger, std::move(window));
    QPointer<SharingPlugin> guard(plugin);
    messenger->setHandler(channel::channelName, [guard](const ChannelCall &call, const ChannelReply &reply) {
        // The QPointer becomes null once the plugin is destroyed, so a later call gets an
        // unavailable error instead of reaching a dead object.
        if (guard)
            guard->handle(call, reply);
        else
            reply.error(u"unavailable"_s, u"The sharing plugin is gone."_s);
    });
    return plugin;
}

void SharingPlugin::setDesktop(ShareDesktop replacement)
{
    desktop() = std::move(replacement);
}

void SharingPlugin::handle(const ChannelCall &call, const ChannelReply &reply)
{
    if (call.method == channel::methodShareFiles) {
        shareFiles(call.arguments.toMap(), reply);
        return;
    }
    if (call.method == channel::methodShare) {
        shareText(call.arguments.toMap(), reply);
        return;
    }
    reply.notImplemented();
}

void SharingPlugin::shareFiles(const QVariantMap &arguments, const ChannelReply &reply)
{
    const QVariant pathsValue = arguments.value(channel::keyPaths);
    const QVariant text = arguments.value(channel::keyText);
    const QVariant subject = arguments.value(channel::keySubject);
    // paths may be missing, which gives an empty list, but when present it must be a list; a
    // single string naming one file is refused as bad arguments.
    if ((pathsValue.isValid() && pathsValue.typeId() != QMetaType::QVariantList
         && pathsValue.typeId() != QMetaType::QStringList)
        || !isText(text) || !isText(subject)) {
        reply.error(channel::errorBadArguments, u"shareFiles expects {paths: [text], text?, subject?}."_s);
        return;
    }
    ShareContent content;
    content.text = text.toString();
    content.subject = subject.toString();
    const QVariantList paths = pathsValue.toList();
    for (const QVariant &value : paths) {
        // Checking stops at the first bad element, and no sheet opens.
        if (value.typeId() != QMetaType::QString || value.toString().isEmpty()) {
            reply.error(channel::errorBadArguments, u"Every shared path must be a non-empty text."_s);
            return;
        }
        // Only existing files are offered: a sheet must never hand a program a path that is not the
        // file the caller wrote (a folder, a missing file, something relative to our own directory).
        const QFileInfo info(value.toString());
        if (!info.isAbsolute() || !info.isFile()) {
            reply.error(channel::errorFileNotFound, u"O arquivo a compartilhar não existe: %1"_s.arg(value.toString()));
            return;
        }
        // absoluteFilePath normalises the accepted path before it reaches the sheet.
        content.paths.append(info.absoluteFilePath());
    }

    // A null parent from the provider leaves the sheet a top-level window.
    auto *sheet = new ShareSheet(std::move(content), desktop(), m_window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The first answer wins: closing gives the outcome; a sheet destroyed unanswered (its window
    // closed) was dismissed, so the caller is never left waiting.
    connect(sheet, &QDialog::finished, sheet, [reply](int result) {
        reply.success(QString(result == QDialog::Accepted ? channel::resultSuccess : channel::resultDismissed));
    });
    connect(sheet, &QObject::destroyed, [reply] { reply.success(QString(channel::resultDismissed)); });
    // m_current is a QPointer, so it clears itself when the sheet is deleted.
    m_current = sheet;
    // open shows the sheet and returns at once; the handler returns without replying, and the
    // reply copies captured by the lambdas answer later.
    sheet->open();
}

void SharingPlugin::shareText(const QVariantMap &arguments, const ChannelReply &reply)
{
    const QVariant text = arguments.value(channel::keyText);
    // Unlike shareFiles, text here must be an actual string, so a missing or null text is refused.
    if (text.typeId() != QMetaType::QString || !isText(arguments.value(channel::keySubject))) {
        reply.error(channel::errorBadArguments, u"share expects {text, subject?}."_s);
        return;
    }
    QVariantMap filesless = arguments;
    // Without paths the sheet shows only the text, and Copy becomes its filled action.
    filesless.remove(channel::keyPaths);
    shareFiles(filesless, reply);
}

void installSharingPlugin(engine::Messenger *messenger)
{
    SharingPlugin::install(messenger);
}

} // namespace velmorin::plugins

void SharingPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar)
{
    // The parent is resolved at each call: the top-level window of the engine view's widget, else
    // the active window.
    velmorin::plugins::SharingPlugin::install(registrar->messenger(), [registrar]() -> QWidget * {
        if (velmorin::engine::View *view = registrar->view()) {
            if (QWidget *widget = view->widget())
                return widget->window();
        }
        return QApplication::activeWindow();
    });
}
