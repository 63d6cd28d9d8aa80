// A stand-in for the desktop's settings portal on a private session bus, for the host's tests (the
// real portal needs a desktop session). It serves org.freedesktop.portal.Settings.Read for
// org.freedesktop.appearance color-scheme with the value given as its argument, prints "ready" once
// it owns its name, and on a line "set N" on standard input changes the value and emits
// SettingChanged.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

class Settings : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit Settings(uint value)
        : m_value(value)
    {
    }

    void set(uint value)
    {
        m_value = value;
        emit SettingChanged(appearance, colorScheme, QDBusVariant(QVariant::fromValue(m_value)));
    }

public Q_SLOTS:
    QDBusVariant Read(const QString &nameSpace, const QString &key, const QDBusMessage &message)
    {
        if (nameSpace != appearance || key != colorScheme) {
            QDBusConnection::sessionBus().send(
                message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting")));
            return {};
        }
        // Read answers the value's variant inside a variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_value))));
    }

Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    uint m_value;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    qRegisterMetaType<QDBusVariant>();
    Settings settings(argc > 1 ? QByteArray(argv[1]).toUInt() : 0);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "fake portal: cannot register on the session bus\n");
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &settings, [&] {
        char line[64] = {};
        const ssize_t size = ::read(STDIN_FILENO, line, sizeof(line) - 1);
        if (size <= 0) {
            QCoreApplication::quit();
            return;
        }
        uint value = 0;
        if (std::sscanf(line, "set %u", &value) == 1)
            settings.set(value);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "fake_portal.moc"
