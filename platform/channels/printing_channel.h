#pragma once

#include <QLatin1StringView>

// The wire format of the printing channel. A stand-in: no feature prints yet.
//
//   printingInfo  -> {canPrint: bool, printers: [names], defaultPrinter: name or ""}
//
// Every other method answers "unimplemented".
namespace velmorin::printing_channel {

inline constexpr QLatin1StringView channelName{"velmorin/printing"};

inline constexpr QLatin1StringView methodPrintingInfo{"printingInfo"};

inline constexpr QLatin1StringView keyCanPrint{"canPrint"};
inline constexpr QLatin1StringView keyPrinters{"printers"};
inline constexpr QLatin1StringView keyDefaultPrinter{"defaultPrinter"};

} // namespace velmorin::printing_channel
