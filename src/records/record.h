// Every record the monitor makes, as one value: what a presenter is handed and a queue could hold.
#pragma once

#include <variant>

#include "records/capture_records.h"
#include "records/match_records.h"
#include "records/output_records.h"
#include "records/probe_records.h"
#include "records/speed_records.h"

namespace vantor {

// A list of record types: every record there is (AllRecordTypes), or those a presenter ignores.
template <class... Records>
struct RecordTypes {
  using Variant = std::variant<Records...>;
};

// A new record is added here, and every presenter then has to handle it or say it ignores it.
using AllRecordTypes =
    RecordTypes<MatchAnnounced, MatchBell, PeerLatency, PeerLatencySample, LatencyFluctuation, LossReport,
                RelayConfirming, RelayResumed, MatchCancelled, PlayerAnswers, MatchEnded, ServerLatencyFirst, ProbeSample,
                ProbeFailed, ScanResult, ProbeProblem, SpeedServerFound, SpeedReport, CaptureDrops,
                OutputFellBehind>;

using Record = AllRecordTypes::Variant;

}  // namespace vantor
