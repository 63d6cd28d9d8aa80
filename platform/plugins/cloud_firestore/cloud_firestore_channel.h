#pragma once

#include <QLatin1StringView>

// The wire format of the document database channel. A stand-in: no feature stores documents.
//
//   ping  -> true
//
// Every other method answers "unimplemented".
namespace velmorin::cloud_firestore_channel {

inline constexpr QLatin1StringView channelName{"velmorin/cloud_firestore"};

inline constexpr QLatin1StringView methodPing{"ping"};

} // namespace velmorin::cloud_firestore_channel
