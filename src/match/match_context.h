// What a station's steps (classifier, meters, supervisor tick, announcement) are handed beside the plain
// match value they change: where the station's records go, stamped with the station, its request times,
// the run's settings, the announcement count and the scan starter. The tracker makes one for each routed
// datagram, tick or message; it is a handful of pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "match/request_times.h"
#include "net/address.h"
#include "records/record_sink.h"
#include "records/station.h"

namespace vantor {

class MatchTracker;

// A name the player gave a station (--station NAME=ADDRESS).
struct StationName {
  std::string name;
  Address address;
};

inline constexpr size_t kDefaultStations = 32;
// A station silent this long, and not in a match, is forgotten.
inline constexpr long kStationForgottenSeconds = 300;

// How the monitor runs; fixed before the tracker takes its first datagram.
struct TrackerSettings {
  // A relayed match's server is port-scanned when announced.
  bool scanServers = true;
  // A capture file is analysed instead of a live adapter: nothing is probed or scanned, so no latency
  // of a relay server will ever be measured.
  bool replaying = false;
  // Stations followed at once (--stations).
  size_t stations = kDefaultStations;
  // The names the player gave stations.
  std::vector<StationName> names = {};
  // The station the keyboard commands apply to (--keys-for); none: the one that announced a match last.
  Address keysFor = {};
};

// Which station a message is for: its slot in the tracker's table and the slot's generation, so that a
// message for a station forgotten meanwhile is dropped. kKeysStation: the station the keyboard commands
// apply to.
inline constexpr uint16_t kKeysStation = 0xFFFF;
struct StationId {
  uint16_t slot = kKeysStation;
  uint32_t generation = 0;
};

class MatchContext {
 public:
  MatchContext() = default;  // of no station yet (a slot not in use)
  MatchContext(MatchTracker& tracker, RecordOutput& output, RequestTable& requests, const TrackerSettings& settings,
               uint32_t& announcements, const StationStamp& stamp, StationId id)
      : tracker_(&tracker),
        output_(&output),
        requests_(&requests),
        settings_(&settings),
        announcements_(&announcements),
        stamp_(&stamp),
        id_(id) {}

  // Hands a record of the station to the run's presenters, stamped with the station.
  template <class R>
  void Publish(R record) const {
    record.station = *stamp_;
    output_->Publish(Record(std::move(record)));
  }

  // The station's request times.
  int32_t RequestTime(uint32_t index) const { return requests_->Get(id_.slot, index); }
  void SetRequestTime(uint32_t index, int32_t micros) { requests_->Set(id_.slot, index, micros); }
  void ForgetRequests() { requests_->ClearStation(id_.slot); }

  const TrackerSettings& Settings() const { return *settings_; }
  // The monitor's announcements so far, over every station: the next one is this plus one.
  uint32_t& Announcements() { return *announcements_; }
  const StationStamp& Stamp() const { return *stamp_; }
  StationId Id() const { return id_; }

  // The station announced a match: the keyboard's commands follow it (unless --keys-for names another).
  void Announced();
  // Starts the announced server's port scan for this station (announcement.cpp), through the one scan gate.
  void StartAnnouncedScan(const char* server);

 private:
  MatchTracker* tracker_ = nullptr;
  RecordOutput* output_ = nullptr;
  RequestTable* requests_ = nullptr;
  const TrackerSettings* settings_ = nullptr;
  uint32_t* announcements_ = nullptr;
  const StationStamp* stamp_ = nullptr;
  StationId id_;
};

}  // namespace vantor
