#pragma once

#include "platform/engine/engine.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

namespace velmorin::plugins {

// One "openFile" call as the plugin reads it (see file_dialogs_channel.h).
struct OpenFileRequest
{
    struct TypeGroup
    {
        QString label;
        QStringList extensions; // without the leading dot; an empty list accepts every file
    };

    QList<TypeGroup> acceptedTypeGroups;
    bool multiple = false;
    QString confirmButtonText;
    QString initialDirectory;

    static OpenFileRequest fromArguments(const QVariant &arguments);
    // The dialog's name filters, one per group ("PDF (*.pdf)"); empty when every file is accepted.
    QStringList nameFilters() const;
};

// The file dialog plugin: serves "velmorin/file_dialogs". Each call opens a QFileDialog over the
// application's window with open() (never exec(), so the event loop keeps running) and answers
// when the dialog finishes: the chosen paths, or an empty list when the user cancels or the dialog
// goes away. UI thread only.
class FileDialogsPlugin : public QObject
{
    Q_OBJECT
public:
    using WindowProvider = std::function<QWidget *()>;

    // Installs the plugin's handler on the messenger; the plugin is a child of the messenger.
    // window gives the dialog's parent; without one the application's active window is used.
    static FileDialogsPlugin *install(engine::Messenger *messenger, WindowProvider window = {});

    // Answers calls without a dialog: returns the chosen paths (empty = cancelled). For tests of
    // code that reaches the plugin itself; an empty handler restores the real dialog. Process-wide.
    using DialogHandler = std::function<QStringList(const OpenFileRequest &request)>;
    static void setDialogHandler(DialogHandler handler);

private:
    FileDialogsPlugin(engine::Messenger *messenger, WindowProvider window);
    void handle(const engine::ChannelCall &call, const engine::ChannelReply &reply);
    void openDialog(const OpenFileRequest &request, const engine::ChannelReply &reply);

    WindowProvider m_window;
};

// Installs the plugin on a bare messenger (tests, or an embedder without a registrar).
void installFileDialogsPlugin(engine::Messenger *messenger);

} // namespace velmorin::plugins

// Registers the plugin with the engine under the name "FileDialogsPlugin" (called by the host).
void FileDialogsPluginRegisterWithRegistrar(velmorin::engine::PluginRegistrarRef registrar);
