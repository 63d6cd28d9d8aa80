#pragma once

#include <QLatin1StringView>

// The wire format of the document database channel. A stand-in: no feature stores documents.
//
//   ping  -> true
//
// Every other method answers "unimplemented".
namespace velmorin::document_database_channel {

inline constexpr QLatin1StringView channelName{"velmorin/document_database"};

inline constexpr QLatin1StringView methodPing{"ping"};

} // namespace velmorin::document_database_channel
