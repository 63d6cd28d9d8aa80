#pragma once

#include <QLatin1StringView>

// The wire format of the cloud app core channel, shared by the plugin and its typed client.
//
//   initializeApp  {apiKey, appId, messagingSenderId, projectId, authDomain, storageBucket, measurementId}
//                  -> {name, options, pluginConstants}
//
// initializeApp creates the default app. Calling it again with the same options answers as the first
// call did; other options fail with "duplicate-app". pluginConstants maps the channel name of each
// plugin that builds on the app (such as "velmorin/authentication") to what that plugin's client needs
// before its first call (the authentication plugin: the restored user).
namespace velmorin::app_core_channel {

inline constexpr QLatin1StringView channelName{"velmorin/app_core"};

inline constexpr QLatin1StringView methodInitializeApp{"initializeApp"};

inline constexpr QLatin1StringView keyApiKey{"apiKey"};
inline constexpr QLatin1StringView keyAppId{"appId"};
inline constexpr QLatin1StringView keyMessagingSenderId{"messagingSenderId"};
inline constexpr QLatin1StringView keyProjectId{"projectId"};
inline constexpr QLatin1StringView keyAuthDomain{"authDomain"};
inline constexpr QLatin1StringView keyStorageBucket{"storageBucket"};
inline constexpr QLatin1StringView keyMeasurementId{"measurementId"};

inline constexpr QLatin1StringView keyName{"name"};
inline constexpr QLatin1StringView keyOptions{"options"};
inline constexpr QLatin1StringView keyPluginConstants{"pluginConstants"};

inline constexpr QLatin1StringView defaultAppName{"[DEFAULT]"};

inline constexpr QLatin1StringView errorInvalidApiKey{"invalid-api-key"};
inline constexpr QLatin1StringView errorInvalidOptions{"invalid-options"};
inline constexpr QLatin1StringView errorDuplicateApp{"duplicate-app"};
inline constexpr QLatin1StringView errorNoApp{"no-app"};

} // namespace velmorin::app_core_channel
