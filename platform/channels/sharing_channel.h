#pragma once

#include <QLatin1StringView>

// The wire format of the sharing channel, shared by the plugin and its typed client.
//
//   shareFiles  {paths: [..], text?, subject?}  -> "success" | "dismissed"
//   share       {text, subject?}                -> "success" | "dismissed"
//
// Both open the share sheet and answer when it closes: "success" when the user handed the content
// to one of the desktop's programs, "dismissed" when the sheet was closed without a choice. Paths
// must name existing files ("file-not-found" otherwise); "bad-arguments" for a malformed call.
namespace velmorin::sharing_channel {

inline constexpr QLatin1StringView channelName{"velmorin/sharing"};

inline constexpr QLatin1StringView methodShareFiles{"shareFiles"};
inline constexpr QLatin1StringView methodShare{"share"};

inline constexpr QLatin1StringView keyPaths{"paths"};
inline constexpr QLatin1StringView keyText{"text"};
inline constexpr QLatin1StringView keySubject{"subject"};

inline constexpr QLatin1StringView resultSuccess{"success"};
inline constexpr QLatin1StringView resultDismissed{"dismissed"};

inline constexpr QLatin1StringView errorBadArguments{"bad-arguments"};
inline constexpr QLatin1StringView errorFileNotFound{"file-not-found"};

} // namespace velmorin::sharing_channel
