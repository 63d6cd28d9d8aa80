#pragma once

#include <QLatin1StringView>

// The wire format of the authentication channels, shared by the plugin and its typed client.
//
// Calls on "velmorin/authentication":
//   currentUser                       {}                                    -> user or null
//   signInWithEmailAndPassword        {email, password}                     -> {user}
//   createUserWithEmailAndPassword    {email, password}                     -> {user}
//   signInWithCredential              {providerId, idToken, accessToken}    -> {user}
//   signOut                           {}                                    -> null
//   sendPasswordResetEmail            {email}                               -> null
//   deleteUser                        {}                                    -> null (no user: no request)
//   getIdToken                        {forceRefresh}                        -> text, or null without a user
//
// A user is {uid, email, displayName, providerIds}: email and displayName are texts or null,
// providerIds the ids of the user's sign-in providers ("password", "google.com", ...).
// Failures carry the Firebase SDK's codes ("wrong-password", "email-already-in-use", ...) and a message.
//
// Events: the plugin calls "authStateChanged" with the user or null on "velmorin/authentication/state"
// when a user signs in and when the user signs out (not when a token is refreshed); the client listens
// there. The user restored at start comes with initializeApp of the core channel, under this channel's
// name in pluginConstants: {currentUser}.
namespace velmorin::authentication_channel {

inline constexpr QLatin1StringView channelName{"velmorin/authentication"};
inline constexpr QLatin1StringView stateChannelName{"velmorin/authentication/state"};

inline constexpr QLatin1StringView methodCurrentUser{"currentUser"};
inline constexpr QLatin1StringView methodSignInWithEmailAndPassword{"signInWithEmailAndPassword"};
inline constexpr QLatin1StringView methodCreateUserWithEmailAndPassword{"createUserWithEmailAndPassword"};
inline constexpr QLatin1StringView methodSignInWithCredential{"signInWithCredential"};
inline constexpr QLatin1StringView methodSignOut{"signOut"};
inline constexpr QLatin1StringView methodSendPasswordResetEmail{"sendPasswordResetEmail"};
inline constexpr QLatin1StringView methodDeleteUser{"deleteUser"};
inline constexpr QLatin1StringView methodGetIdToken{"getIdToken"};
inline constexpr QLatin1StringView methodAuthStateChanged{"authStateChanged"};

inline constexpr QLatin1StringView keyEmail{"email"};
inline constexpr QLatin1StringView keyPassword{"password"};
inline constexpr QLatin1StringView keyProviderId{"providerId"};
inline constexpr QLatin1StringView keyIdToken{"idToken"};
inline constexpr QLatin1StringView keyAccessToken{"accessToken"};
inline constexpr QLatin1StringView keyForceRefresh{"forceRefresh"};
inline constexpr QLatin1StringView keyUser{"user"};
inline constexpr QLatin1StringView keyCurrentUser{"currentUser"};

inline constexpr QLatin1StringView keyUid{"uid"};
inline constexpr QLatin1StringView keyDisplayName{"displayName"};
inline constexpr QLatin1StringView keyProviderIds{"providerIds"};

inline constexpr QLatin1StringView providerPassword{"password"};
inline constexpr QLatin1StringView providerGoogle{"google.com"};

inline constexpr QLatin1StringView errorNetworkRequestFailed{"network-request-failed"};
inline constexpr QLatin1StringView errorArgument{"argument-error"};
inline constexpr QLatin1StringView errorInternal{"internal-error"};

} // namespace velmorin::authentication_channel
