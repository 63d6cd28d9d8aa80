#pragma once

#include <QLatin1StringView>

// The wire format of the PDF page rendering channel, shared by the plugin and its typed client.
//
//   open       {path}                          -> {id, pageCount}
//   pageCount  {id}                            -> int
//   pageSize   {id, page}                      -> {width, height}   (points)
//   render     {id, page, width, height}       -> PNG bytes on white, or null when no image was made
//   closePage  {id, page}                      -> null
//   close      {id}                            -> null
//
// id is the document's handle (integer), page a 0-based page index, width and height are pixels as
// fractional numbers, used cut toward zero. Failures carry one of the error codes below.
namespace velmorin::page_rendering_channel {

inline constexpr QLatin1StringView channelName{"velmorin/page_rendering"};

inline constexpr QLatin1StringView methodOpen{"open"};
inline constexpr QLatin1StringView methodPageCount{"pageCount"};
inline constexpr QLatin1StringView methodPageSize{"pageSize"};
inline constexpr QLatin1StringView methodRender{"render"};
inline constexpr QLatin1StringView methodClosePage{"closePage"};
inline constexpr QLatin1StringView methodClose{"close"};

inline constexpr QLatin1StringView keyPath{"path"};
inline constexpr QLatin1StringView keyId{"id"};
inline constexpr QLatin1StringView keyPageCount{"pageCount"};
inline constexpr QLatin1StringView keyPage{"page"};
inline constexpr QLatin1StringView keyWidth{"width"};
inline constexpr QLatin1StringView keyHeight{"height"};

inline constexpr QLatin1StringView errorBadArguments{"bad-arguments"};
inline constexpr QLatin1StringView errorFileNotFound{"file-not-found"};
inline constexpr QLatin1StringView errorInvalidDocument{"invalid-document"};
inline constexpr QLatin1StringView errorPasswordRequired{"password-required"};
inline constexpr QLatin1StringView errorUnknownDocument{"unknown-document"};
inline constexpr QLatin1StringView errorPageOutOfRange{"page-out-of-range"};
inline constexpr QLatin1StringView errorUnavailable{"unavailable"};

} // namespace velmorin::page_rendering_channel
