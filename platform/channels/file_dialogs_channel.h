#pragma once

#include <QLatin1StringView>

// The wire format of the file dialog channel, shared by the plugin and its typed client.
//
//   openFile  {acceptedTypeGroups: [{label, extensions: [..]}], multiple: bool,
//              confirmButtonText?, initialDirectory?}
//             -> list of absolute paths; an empty list when the user cancels
//
// Extensions are given without a dot ("pdf"); a group without extensions accepts every file, and so
// does a call without groups. With multiple false at most one path comes back.
namespace velmorin::file_dialogs_channel {

inline constexpr QLatin1StringView channelName{"velmorin/file_dialogs"};

inline constexpr QLatin1StringView methodOpenFile{"openFile"};

inline constexpr QLatin1StringView keyAcceptedTypeGroups{"acceptedTypeGroups"};
inline constexpr QLatin1StringView keyLabel{"label"};
inline constexpr QLatin1StringView keyExtensions{"extensions"};
inline constexpr QLatin1StringView keyMultiple{"multiple"};
inline constexpr QLatin1StringView keyConfirmButtonText{"confirmButtonText"};
inline constexpr QLatin1StringView keyInitialDirectory{"initialDirectory"};

} // namespace velmorin::file_dialogs_channel
