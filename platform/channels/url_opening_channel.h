#pragma once

#include <QLatin1StringView>

// The wire format of the URL opening channel, shared by the plugin and its typed client.
//
//   canOpen    {url}  -> bool   whether open would hand the link to a program
//   open       {url}  -> bool   whether the link was handed to the desktop's program for its scheme
//
// Only links with the schemes http and https (with a host) and mailto are opened, and only when the
// desktop has a program for the scheme (a browser, a mail program); any other link answers false and
// is not opened. Links always open outside the application.
namespace velmorin::url_opening_channel {

inline constexpr QLatin1StringView channelName{"velmorin/url_opening"};

inline constexpr QLatin1StringView methodCanOpen{"canOpen"};
inline constexpr QLatin1StringView methodOpen{"open"};

inline constexpr QLatin1StringView keyUrl{"url"};

} // namespace velmorin::url_opening_channel
