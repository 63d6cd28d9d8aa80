#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace velmorin::packages {

// The signed-in user as the authentication service reports it. A value: holding one does not keep
// anybody signed in.
struct AuthUser
{
    QString uid;
    std::optional<QString> email;
    std::optional<QString> displayName;
    // The ids of the user's sign-in providers ("password", "google.com", ...).
    QStringList providerIds;

    bool operator==(const AuthUser &) const = default;

    // From the channel's user map; none for null or a map without a uid.
    static std::optional<AuthUser> fromValue(const QVariant &value);
};

} // namespace velmorin::packages

Q_DECLARE_METATYPE(std::optional<velmorin::packages::AuthUser>)
