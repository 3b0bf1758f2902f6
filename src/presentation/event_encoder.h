// Each record as its event: one line of JSON, the same for the event file, the live stream and the snapshot.
#pragma once

#include <string>
#include <type_traits>

#include "records/record.h"

namespace vantor {

// How the events show the addresses of other people's machines (opponents, relay and speed-test servers).
struct EventStyle {
  // --hide-addresses: each such address is the word kHiddenAddress; its operator and location still show.
  bool hideAddresses = false;
};

// What an address field holds when the addresses are hidden.
inline constexpr char kHiddenAddress[] = "hidden";

// The records that have no event: the bell is for a player at the console, the output's own shortfall
// goes to standard error.
using RecordsWithoutEvent = RecordTypes<MatchBell, OutputFellBehind>;
template <class R>
inline constexpr bool kRecordHasEvent = !std::is_same_v<R, MatchBell> && !std::is_same_v<R, OutputFellBehind>;

// The record's event (field names and meanings: docs/events.md) as one line of JSON without its newline.
// Invalid UTF-8 from the network or the keyboard becomes U+FFFD, control bytes (a colour code's escape
// among them) are written as \u escapes.
template <class R>
requires kRecordHasEvent<R> std::string EncodeEvent(const R& record, const EventStyle& style = {});

// The same for any record; empty for one without an event.
std::string EncodeEvent(const Record& record, const EventStyle& style = {});

}  // namespace vantor
