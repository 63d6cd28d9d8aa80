#pragma once

#include "platform/engine/platform_error.h"

#include <QString>

namespace velmorin::plugins {

// The failure of an authentication request as the Firebase SDKs report it: the server's error text
// ("INVALID_PASSWORD", "WEAK_PASSWORD : Password should be at least 6 characters", ...) becomes the
// SDK's code ("wrong-password", "weak-password", ...) with the SDK's message. Unknown server errors
// become "internal-error" carrying the server's text.
engine::PlatformError authErrorFromServer(const QString &serverMessage);

// A request that got no answer from the server (refused, unreachable, timed out).
engine::PlatformError networkRequestFailed();

// A request that the server sent elsewhere (HTTP status 3xx): it is not repeated there, since each
// request of the client carries a password, a token or the project's key.
engine::PlatformError redirectRefused(int httpStatus);

} // namespace velmorin::plugins
