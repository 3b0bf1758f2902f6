// Which station a record belongs to, decided in this one place for the page, the stream and the metrics.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>

#include "platform/safe_text.h"
#include "records/record.h"

namespace vantor {

// Today's records name no station: each one belongs to the local side of the latest match announced (the
// player's PC or console), and records before any announcement to the station "".
class StationKeys {
 public:
  template <class R>
  const std::string& Of(const R& record) {
    if constexpr (std::is_same_v<R, MatchAnnounced>)
      latest_ = platform::SafeText(std::string_view(record.local, strnlen(record.local, sizeof record.local)));
    return latest_;
  }

 private:
  std::string latest_;
};

}  // namespace vantor
