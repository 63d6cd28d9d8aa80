#pragma once

// A desktop of the tests' own: private XDG folders in which a test installs, or leaves out, the
// program of a link scheme (a browser, a mail program) as a real desktop would, with a desktop file
// and a default in mimeapps.list. xdg-mime, run by the URL opening plugin, answers from them.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace velmorin::test_support {

// Points the XDG variables at fresh folders for its lifetime (the desktop detection at the generic
// one, so that no desktop environment's own tool answers) and puts them back afterwards.
class FakeDesktopPrograms
{
public:
    FakeDesktopPrograms()
    {
        for (const char *name : {"XDG_CURRENT_DESKTOP", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                 "XDG_DATA_DIRS", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "DESKTOP_SESSION"}) {
            if (qEnvironmentVariableIsSet(name))
                m_saved.insert(QByteArray(name), qgetenv(name));
        }
        qputenv("XDG_CURRENT_DESKTOP", "X-Generic");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder(QStringLiteral("config"))));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder(QStringLiteral("config-system"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(folder(QStringLiteral("data-system"))));
        qunsetenv("KDE_FULL_SESSION");
        qunsetenv("GNOME_DESKTOP_SESSION_ID");
        qunsetenv("DESKTOP_SESSION");
        folder(QStringLiteral("data/applications"));
    }
    ~FakeDesktopPrograms()
    {
        for (const char *name : {"XDG_CURRENT_DESKTOP", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                 "XDG_DATA_DIRS", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "DESKTOP_SESSION"}) {
            if (m_saved.contains(name))
                qputenv(name, m_saved.value(name));
            else
                qunsetenv(name);
        }
    }
    FakeDesktopPrograms(const FakeDesktopPrograms &) = delete;
    FakeDesktopPrograms &operator=(const FakeDesktopPrograms &) = delete;

    // Installs a program (its desktop file) and makes it the default for the scheme.
    void install(const QString &scheme, const QString &desktopId)
    {
        writeDesktopFile(desktopId, scheme);
        makeDefault(scheme, desktopId);
    }
    // Makes desktopId the default for the scheme without installing it.
    void makeDefault(const QString &scheme, const QString &desktopId)
    {
        m_defaults.insert(scheme, desktopId);
        writeMimeApps();
    }
    // No program for the scheme any more: neither a default nor a desktop file.
    void uninstall(const QString &scheme)
    {
        const QString desktopId = m_defaults.take(scheme);
        if (!desktopId.isEmpty())
            QFile::remove(applications() + desktopId);
        writeMimeApps();
    }

private:
    QString folder(const QString &relative)
    {
        const QString path = m_root.filePath(relative);
        QDir().mkpath(path);
        return path;
    }
    QString applications() const { return m_root.filePath(QStringLiteral("data/applications/")); }

    void writeDesktopFile(const QString &desktopId, const QString &scheme)
    {
        QFile file(applications() + desktopId);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A program that does nothing, should anything start it after all.
        file.write("[Desktop Entry]\nType=Application\nName=Stand-in\nExec=true %u\nMimeType=x-scheme-handler/"
                   + scheme.toUtf8() + ";\n");
    }
    void writeMimeApps()
    {
        QFile file(m_root.filePath(QStringLiteral("config/mimeapps.list")));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Default Applications]\n");
        for (auto it = m_defaults.cbegin(); it != m_defaults.cend(); ++it)
            file.write("x-scheme-handler/" + it.key().toUtf8() + '=' + it.value().toUtf8() + '\n');
    }

    QTemporaryDir m_root;
    QMap<QByteArray, QByteArray> m_saved;
    QMap<QString, QString> m_defaults;
};

} // namespace velmorin::test_support
