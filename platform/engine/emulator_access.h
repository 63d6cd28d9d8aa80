#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace velmorin::engine {

// Whether "host:port" (as the emulator variables FIREBASE_AUTH_EMULATOR_HOST, FUNCTIONS_EMULATOR_HOST
// give it) names this machine: localhost, 127.0.0.0/8 or ::1 ("[::1]:9099").
inline bool isLoopbackHost(const QString &hostAndPort)
{
    const QUrl url(QStringLiteral("http://") + hostAndPort, QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty() || !url.path().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString host = url.host(); // lower case, IPv4 and IPv6 in their canonical forms
    if (host == QLatin1String("localhost") || host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool number = false;
        if (part.toUInt(&number) > 255 || !number)
            return false;
    }
    return parts.first() == QLatin1String("127");
}

// Whether a client of the cloud project may be pointed at a local emulator at "host:port": only a
// project that only the emulators serve (its id starts with "demo-") or a build that allows emulators
// for any project, and in either case only on this machine. An emulator is spoken to in plain HTTP,
// so anywhere else passwords and tokens would travel in the clear to whatever host was named.
inline bool mayUseEmulator(const QString &projectId, const QString &hostAndPort, bool allowedByBuild)
{
    return (projectId.startsWith(QLatin1String("demo-")) || allowedByBuild) && isLoopbackHost(hostAndPort);
}

} // namespace velmorin::engine
