// What the server monitor and the port scan find, as records for the match to take in and presenters to show.
#pragma once

#include <sys/time.h>

#include <cstddef>

#include "records/station.h"

namespace vantor {

inline constexpr size_t kProbeAddressSize = 80;

// The first latency measured to a relayed match's server, and the bars the game is expected to show.
struct ServerLatencyFirst {
  timeval when{};
  int latencyMs = 0;
  int bars = 0;
  StationStamp station = {};  // whose record it is
};

// One probe of the server that succeeded (a coloured dot on the console).
struct ProbeSample {
  timeval when{};
  int latencyMs = 0;
  StationStamp station = {};  // whose record it is
};

// One probe of the server that failed once the scan had finished (an X on the console).
struct ProbeFailed {
  timeval when{};
  StationStamp station = {};  // whose record it is
};

// A finished scan of a relay server: each open port stands for one match the server holds.
struct ScanResult {
  timeval when{};
  char server[kProbeAddressSize] = "";  // the match's address when the scan ended
  int openCount = 0;
  StationStamp station = {};  // whose record it is
};

// Something that kept a probe or a scan from working, for standard error.
struct ProbeProblem {
  enum class Kind {
    kScanSocket,    // a scan socket could not be created (port, error)
    kUnknownHost,   // the scan's address is not a numeric IPv4 address (subject, error)
    kSocketOption,  // a probe socket option could not be set (subject: option name, error)
    kBadAddress,    // the probe's address is not a numeric IPv4 address (subject)
    kProbeSocket,   // a probe socket could not be created (error)
  };
  timeval when{};
  Kind kind = Kind::kProbeSocket;
  int port = 0;
  int error = 0;
  char subject[kProbeAddressSize] = "";
  StationStamp station = {};  // whose record it is
};

}  // namespace vantor
