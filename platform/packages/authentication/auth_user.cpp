/*
 * Turns the channel's user map into an AuthUser value and rejects anything without a uid.
 */
#include "auth_user.h"

#include "platform/channels/authentication_channel.h"

#include <QVariantMap>

namespace velmorin::packages {

namespace channel = authentication_channel;

namespace {

// Null and invalid values become none; anything else is converted to text, so an empty string
// stays a present, empty value.
std::optional<QString> optionalText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<AuthUser> AuthUser::fromValue(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    const QString uid = map.value(channel::keyUid).toString();
    // A null value converts to an empty map whose uid is empty, so it yields none too.
    if (uid.isEmpty())
        return std::nullopt;
    AuthUser user;
    user.uid = uid;
    user.email = optionalText(map.value(channel::keyEmail));
    user.displayName = optionalText(map.value(channel::keyDisplayName));
    user.providerIds = map.value(channel::keyProviderIds).toStringList();
    return user;
}

} // namespace velmorin::packages
