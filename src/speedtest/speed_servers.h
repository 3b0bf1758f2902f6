// The game's speed-test servers and the timing of each speed-test request and response.
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "net/datagram.h"
#include "platform/shared_values.h"
#include "records/speed_records.h"

namespace vantor {

// Speed-test datagrams use this port.
inline constexpr uint16_t kSpeedTestPort = 5521;

inline constexpr int kSpeedServerMax = 100;
inline constexpr int kBuiltinSpeedServers = 40;
inline constexpr size_t kSpeedServerIPSize = 20;
inline constexpr size_t kSpeedServerNameSize = 32;
inline constexpr size_t kSpeedSequenceCount = 65536;

// One server's samples, indexed by the 16-bit sequence number of the speed-test datagrams.
// Both tables read 0 for "nothing recorded", so untouched memory needs no setting up and a reset can hand
// the pages back: resultPlusOne holds the response time in ms plus one (1: request seen, no response yet),
// requestMicros the capture time of the latest request in microseconds since the epoch.
struct SpeedTestSamples {
  int32_t resultPlusOne[kSpeedSequenceCount];
  int64_t requestMicros[kSpeedSequenceCount];
};

struct SpeedTestServer {
  Address address;  // what the capture's datagrams are compared with
  char ip[kSpeedServerIPSize];
  char name[kSpeedServerNameSize];
  SpeedTestSamples* samples;
};

// The speed-test survey: the servers known, their samples and the activity since the last report. The
// capture thread records samples; its once-a-second tick reports and clears them.
struct SpeedSurvey {
  // Records 0 to serverCount - 1 are in use; a record is complete before the count includes it,
  // and never changes afterwards.
  SpeedTestServer servers[kSpeedServerMax] = {};
  std::atomic<int32_t> serverCount{0};

  // Speed-test activity since the last reset or report.
  std::atomic<int32_t> messagesSinceReport{0};
  std::atomic<int32_t> activitySinceReport{0};
  SharedTime lastMessageTime;  // capture time of the latest speed-test datagram
  // 0 until the first report of the process has been made.
  std::atomic<int32_t> firstReportMade{0};

  // Every server's sample buffer, reserved once; per buffer, the blocks of sequence numbers with a sample
  // recorded since its last clear.
  SpeedTestSamples* allSamples = nullptr;
  std::atomic<uint64_t> blocksInUse[kSpeedServerMax] = {};
};

// The process's one survey.
SpeedSurvey& Survey();

// What a server's samples say for one sequence number: -1 nothing recorded, 0 request without response,
// above 0 the response time in ms.
int SpeedResult(const SpeedTestServer& server, uint16_t seq);

// Sequence numbers come in 64 blocks of this many; a block without a recorded request holds only -1
// results, so a survey of the samples can pass it by.
inline constexpr size_t kSpeedSequencesPerBlock = kSpeedSequenceCount / 64;

// Bit b set: block b of the server's sequence numbers may hold samples.
uint64_t SpeedSequenceBlocksInUse(const SpeedTestServer& server);

// Allocates the sample buffers of every server (start-up, once; later calls only reset them). False, with
// errno set, when the address space cannot be reserved.
bool ReserveSpeedSamples();

// Clears every server's samples and the activity counters; keeps the servers.
void ClearSpeedActivity();

// Records one request (isAnswer 0) or response for the server at ip; learns servers that the local
// side sends requests to. True when it learned ip, with the record of it in *learned when given.
bool RecordSpeedMessage(const char* ip, unsigned short seq, timeval time, int isAnswer,
                        SpeedServerFound* learned = nullptr);
// The same for the server's address as the capture found it.
bool RecordSpeedMessage(const Address& server, unsigned short seq, timeval time, int isAnswer,
                        SpeedServerFound* learned);

// Whether a datagram is a speed-test sample: a short one to or from the speed-test port (a longer one on
// that port is one of the game's messages).
bool IsSpeedTestSample(const Datagram& datagram);

// Records a speed-test sample (IsSpeedTestSample) on the capture thread, a request when this machine sent
// it (fromHere) and an answer otherwise. True when it taught the survey a new server, whose record is then
// in *learned.
bool RecordSpeedTestDatagram(const Datagram& datagram, bool fromHere, SpeedServerFound* learned);

// Forgets learned servers: back to the built-in rows (tests and replays; no capture may be running).
void RestoreBuiltinSpeedServers();

}  // namespace vantor
