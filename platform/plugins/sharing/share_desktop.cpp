/*
 * Provides the desktop actions behind ShareDesktop::system() and the helpers that build clipboard
 * data and e-mail requests. Opening a file goes through QDesktopServices. Revealing asks a file
 * manager over the D-Bus session bus and otherwise opens each containing folder once. Copying
 * hands a QMimeData over to the clipboard. E-mail prefers an xdg-email process and falls back to a
 * mailto: link. completed() fills each empty action of a custom set with these, so tests may
 * replace only the actions they record.
 */
#include "share_desktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QClipboard>
#include <QLoggingCategory>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcShareDesktop, "velmorin.sharing")

namespace velmorin::plugins {

using namespace Qt::Literals::StringLiterals;

namespace {

QList<QUrl> fileUrls(const QStringList &paths)
{
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

bool openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Folders are deduplicated, so three files in one directory open one window. The result is true
// only if there was a folder and every open succeeded. The open is evaluated before the &&, so the
// remaining folders are still tried after a failure.
bool openFolders(const QStringList &paths)
{
    QStringList folders;
    for (const QString &path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    bool opened = !folders.isEmpty();
    for (const QString &folder : std::as_const(folders))
        opened = QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) && opened;
    return opened;
}

// Without a session bus the folders are opened at once and that result is returned. Otherwise the
// call is sent asynchronously and true is returned before the file manager answers. A later error
// falls back to opening the folders, and a failure there is only logged.
bool revealFiles(const QStringList &paths)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return openFolders(paths);
    QStringList uris;
    for (const QUrl &url : fileUrls(paths))
        uris.append(url.toString(QUrl::FullyEncoded));
    QDBusMessage message = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
                                                          u"/org/freedesktop/FileManager1"_s,
                                                          u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
    // ShowItems takes the list of URIs and a startup id, which is left empty here.
    message << uris << QString();
    // Asynchronous: a file manager that is slow to start must not freeze the window. When no file
    // manager implements the interface, the folders are opened instead.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, paths] {
        const QDBusPendingReply<> reply = *watcher;
        if (reply.isError()) {
            qCInfo(lcShareDesktop) << "no file manager answers ShowItems:" << reply.error().name()
                                   << "- opening the folders instead";
            if (!openFolders(paths))
                qCWarning(lcShareDesktop) << "could not open the folders of the shared files";
        }
        watcher->deleteLater();
    });
    return true;
}

bool copyToClipboard(QMimeData *data)
{
    // Ownership comes in with the data: without a clipboard the data is deleted here, and with
    // one, setMimeData takes it over.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        delete data;
        return false;
    }
    clipboard->setMimeData(data);
    return true;
}

bool writeEmail(const ShareEmail &email)
{
    const QString xdgEmail = QStandardPaths::findExecutable(u"xdg-email"_s);
    if (!xdgEmail.isEmpty()) {
        // A found xdg-email that fails to start still falls back to the mailto: link, which
        // carries no attachments.
        if (QProcess::startDetached(xdgEmail, xdgEmailArguments(email)))
            return true;
        qCWarning(lcShareDesktop) << "xdg-email could not be started; trying a mailto: link";
    }
    return QDesktopServices::openUrl(shareMailtoUrl(email));
}

} // namespace

ShareDesktop ShareDesktop::system()
{
    return {openFile, revealFiles, copyToClipboard, writeEmail};
}

ShareDesktop ShareDesktop::completed() const
{
    // Starts from a copy of this set, so members that are already set are kept as they are.
    ShareDesktop result = *this;
    const ShareDesktop defaults = system();
    if (!result.open)
        result.open = defaults.open;
    if (!result.reveal)
        result.reveal = defaults.reveal;
    if (!result.copy)
        result.copy = defaults.copy;
    if (!result.email)
        result.email = defaults.email;
    return result;
}

QMimeData *shareClipboardData(const QStringList &paths, const QString &text)
{
    auto *data = new QMimeData;
    const QList<QUrl> urls = fileUrls(paths);
    if (!urls.isEmpty()) {
        data->setUrls(urls);
        QByteArray gnome = "copy";
        for (const QUrl &url : urls)
            gnome += '\n' + url.toEncoded();
        data->setData(u"x-special/gnome-copied-files"_s, gnome);
    }
    if (!text.isEmpty())
        data->setText(text);
    else if (!paths.isEmpty())
        data->setText(paths.join(u'\n'));
    return data;
}

QStringList xdgEmailArguments(const ShareEmail &email)
{
    // --utf8 always comes first, and an empty subject or body is left out rather than passed
    // empty. Subject "Hi" and one attachment /x.pdf give --utf8 --subject Hi --attach /x.pdf.
    QStringList arguments{u"--utf8"_s};
    if (!email.subject.isEmpty())
        arguments << u"--subject"_s << email.subject;
    if (!email.body.isEmpty())
        arguments << u"--body"_s << email.body;
    for (const QString &path : email.attachments)
        arguments << u"--attach"_s << path;
    return arguments;
}

QUrl shareMailtoUrl(const ShareEmail &email)
{
    QString body = email.body;
    // The attachment paths are appended to the body, one a line, in native separators.
    for (const QString &path : email.attachments) {
        if (!body.isEmpty())
            body += u'\n';
        body += QDir::toNativeSeparators(path);
    }
    // The subject and body are percent-encoded here, so an & or = inside them cannot split the
    // query. StrictMode keeps that encoding as given: subject "a b" with no body gives
    // mailto:?subject=a%20b.
    QByteArray query;
    if (!email.subject.isEmpty())
        query += "subject=" + QUrl::toPercentEncoding(email.subject);
    if (!body.isEmpty()) {
        if (!query.isEmpty())
            query += '&';
        query += "body=" + QUrl::toPercentEncoding(body);
    }
    QUrl url(u"mailto:"_s);
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

} // namespace velmorin::plugins
