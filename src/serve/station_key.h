// Which station a record belongs to, decided in this one place for the page, the stream and the metrics.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>

#include "platform/safe_text.h"
#include "records/record.h"

namespace vantor {

// A record of a station's match, probe, scan or speed test names its station (records/station.h): its key
// is the name the player gave it, or else its address. A record without a station (the capture's drops,
// the output's notices, one made before any station was found) belongs to the station of the record
// before it, and the very first ones to the station "".
class StationKeys {
 public:
  template <class R>
  const std::string& Of(const R& record) {
    if constexpr (requires { record.station; }) {
      const StationStamp& station = record.station;
      const char* key = station.name[0] != '\0' ? station.name : station.address;
      const size_t room = station.name[0] != '\0' ? sizeof station.name : sizeof station.address;
      if (key[0] != '\0') {
        const std::string_view text(key, strnlen(key, room));
        if (text != latest_) latest_ = platform::SafeText(text);
      }
    }
    return latest_;
  }

 private:
  std::string latest_;
};

}  // namespace vantor
