#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QMimeData;

namespace velmorin::plugins {

// An e-mail to be written by the user's mail program.
struct ShareEmail
{
    QStringList attachments; // absolute paths
    QString subject;
    QString body;
};

// What the share sheet's actions hand the shared content to: the desktop's own programs. Each
// returns whether the program took the request. Tests replace them by recorders; an empty member
// stands for the system's behaviour (see system()). Paths reach programs only as single
// arguments, never through a shell.
struct ShareDesktop
{
    // Opens one file with its default program (QDesktopServices).
    std::function<bool(const QString &path)> open;
    // Shows the files in the file manager (org.freedesktop.FileManager1.ShowItems over D-Bus), or
    // opens their folders when no file manager answers.
    std::function<bool(const QStringList &paths)> reveal;
    // Puts the data on the clipboard, taking ownership of it.
    std::function<bool(QMimeData *data)> copy;
    // Starts the mail program with the files attached (xdg-email), or opens a mailto: link with the
    // body when xdg-email is missing (files cannot be attached then; the body lists them).
    std::function<bool(const ShareEmail &email)> email;

    static ShareDesktop system();
    // This set with every empty member taken from system().
    ShareDesktop completed() const;
};

// The clipboard form of shared files: text/uri-list, x-special/gnome-copied-files (what GNOME's and
// other file managers paste) and text/plain with the text (the paths, one a line, when there is no
// text). The caller owns the result.
QMimeData *shareClipboardData(const QStringList &paths, const QString &text);

// The argument list of xdg-email for an e-mail: each path follows its own --attach.
QStringList xdgEmailArguments(const ShareEmail &email);

// The mailto: link for an e-mail when no attachment can be made: the subject and the body, the
// body followed by the files' paths.
QUrl shareMailtoUrl(const ShareEmail &email);

} // namespace velmorin::plugins
