// The speed-test server table, the learning of new servers and the timing of requests and responses.
#include "speedtest/speed_servers.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/local_addresses.h"
#include "platform/clock.h"
#include "platform/sparse_table.h"
#include "platform/time_difference.h"
#include "speedtest/builtin_speed_servers.h"
#include "records/speed_records.h"

namespace vantor {

static_assert(sizeof kBuiltinSpeedServerRows / sizeof kBuiltinSpeedServerRows[0] == kBuiltinSpeedServers);
// Each server's buffer starts on a page boundary, so one server's samples can be handed back alone.
static_assert(sizeof(SpeedTestSamples) % 4096 == 0);

SpeedSurvey& Survey() {
  static SpeedSurvey survey;
  return survey;
}

namespace {

constexpr size_t kAllSamplesBytes = sizeof(SpeedTestSamples) * kSpeedServerMax;
constexpr const char* kLearnedServerName = "new speed server";

std::atomic<uint64_t>& BlocksInUseOf(const SpeedTestSamples* samples) {
  return Survey().blocksInUse[samples - Survey().allSamples];
}

// The built-in rows are in place before anything can run.
const bool builtinRowsLoaded = (RestoreBuiltinSpeedServers(), true);

// A buffer with at most this many blocks in use is zeroed in place; one with more is handed back to the kernel.
constexpr int kBlocksZeroedInPlace = 2;

// Clears the samples of count buffers; they read as zero ("nothing recorded") afterwards. Only the blocks
// in use are touched, so a buffer without samples costs nothing and one with a few requests no system call.
// (A fuzz build's compare hooks on the loop over every buffer would cost more than the clear itself.)
VANTOR_NO_COVERAGE void ClearSamples(SpeedTestSamples* samples, size_t count) {
  if (samples == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    SpeedTestSamples& buffer = samples[i];
    uint64_t blocks = platform::TakeMarks(BlocksInUseOf(&buffer));
    if (blocks == 0) continue;
    if (std::popcount(blocks) > kBlocksZeroedInPlace && platform::ReleasePages(&buffer, sizeof buffer)) continue;
    for (; blocks != 0; blocks &= blocks - 1) {
      const size_t first = static_cast<size_t>(std::countr_zero(blocks)) * kSpeedSequencesPerBlock;
      platform::ZeroInPlace(buffer.resultPlusOne + first, kSpeedSequencesPerBlock);
      platform::ZeroInPlace(buffer.requestMicros + first, kSpeedSequencesPerBlock);
    }
  }
}

void MarkBlockInUse(SpeedTestSamples* samples, uint16_t seq) {
  platform::MarkWritten(BlocksInUseOf(samples), uint64_t{1} << (seq / kSpeedSequencesPerBlock));
}

void RecordRequest(SpeedTestSamples* samples, uint16_t seq, timeval time) {
  std::atomic_ref<int64_t>(samples->requestMicros[seq]).store(platform::ToMicros(time), std::memory_order_relaxed);
  std::atomic_ref<int32_t>(samples->resultPlusOne[seq]).store(1, std::memory_order_relaxed);
  MarkBlockInUse(samples, seq);
}

void RecordResponse(SpeedTestSamples* samples, uint16_t seq, timeval time) {
  const int64_t sent = std::atomic_ref<int64_t>(samples->requestMicros[seq]).load(std::memory_order_relaxed);
  // Without its request there is no send time to measure from.
  if (sent == 0) return;
  const timeval requestMicros = platform::FromMicros(sent);
  const int ms = MicrosBetween(&time, &requestMicros) / 1000;
  std::atomic_ref<int32_t>(samples->resultPlusOne[seq]).store(ms + 1, std::memory_order_relaxed);
  // Marked too: a clear between reading the send time and this write must not leave the result behind.
  MarkBlockInUse(samples, seq);
}

int FindServer(const Address& address, int count) {
  const SpeedTestServer* servers = Survey().servers;
  for (int i = 0; i < count; ++i)
    if (servers[i].address == address) return i;
  return -1;
}

// Adds the server at the end of the table; false when the table is full.
// The text fits the record (its length is below kSpeedServerIPSize).
bool LearnServer(const Address& address, const AddressText& ip, int count) {
  if (count >= kSpeedServerMax) return false;
  SpeedTestServer& server = Survey().servers[count];
  server.address = address;
  std::memcpy(server.ip, ip.text, ip.length + 1);
  std::snprintf(server.name, sizeof server.name, "%s", kLearnedServerName);
  ClearSamples(server.samples, 1);
  // The report thread sees the record only once it is complete.
  Survey().serverCount.store(count + 1, std::memory_order_release);
  return true;
}

}  // namespace

int SpeedResult(const SpeedTestServer& server, uint16_t seq) {
  if (server.samples == nullptr) return -1;
  return std::atomic_ref<int32_t>(server.samples->resultPlusOne[seq]).load(std::memory_order_relaxed) - 1;
}

uint64_t SpeedSequenceBlocksInUse(const SpeedTestServer& server) {
  if (server.samples == nullptr) return 0;
  return BlocksInUseOf(server.samples).load(std::memory_order_acquire);
}

void RestoreBuiltinSpeedServers() {
  // The built-in rows are written once: only the learning of servers changes the table, past those rows.
  static const bool builtinRowsWritten = [] {
    for (int i = 0; i < kBuiltinSpeedServers; ++i) {
      SpeedTestServer& server = Survey().servers[i];
      server.address = Address::FromText(kBuiltinSpeedServerRows[i].ip);
      std::snprintf(server.ip, sizeof server.ip, "%s", kBuiltinSpeedServerRows[i].ip);
      std::snprintf(server.name, sizeof server.name, "%s", kBuiltinSpeedServerRows[i].name);
    }
    return true;
  }();
  (void)builtinRowsWritten;
  const int used = Survey().serverCount.load(std::memory_order_acquire);
  for (int i = kBuiltinSpeedServers; i < used; ++i) {
    SpeedTestServer& server = Survey().servers[i];
    server.address = Address();
    std::memset(server.ip, 0, sizeof server.ip);
    std::memset(server.name, 0, sizeof server.name);
  }
  Survey().serverCount.store(kBuiltinSpeedServers, std::memory_order_release);
}

bool ReserveSpeedSamples() {
  if (Survey().allSamples == nullptr) {
    // 75 MiB of address space; only pages that receive samples take memory.
    void* mapped = platform::MapZeroedTable(kAllSamplesBytes);
    if (mapped == nullptr) return false;
    Survey().allSamples = static_cast<SpeedTestSamples*>(mapped);
    for (int i = 0; i < kSpeedServerMax; ++i) Survey().servers[i].samples = Survey().allSamples + i;
  }
  ClearSamples(Survey().allSamples, kSpeedServerMax);
  return true;
}

void ClearSpeedActivity() {
  ClearSamples(Survey().allSamples, kSpeedServerMax);
  Survey().activitySinceReport = 0;
  Survey().messagesSinceReport = 0;
}

bool RecordSpeedMessage(const char* ip, unsigned short seq, timeval time, int isAnswer, SpeedServerFound* learned) {
  return RecordSpeedMessage(Address::FromText(ip), seq, time, isAnswer, learned);
}

bool RecordSpeedMessage(const Address& address, unsigned short seq, timeval time, int isAnswer,
                        SpeedServerFound* learned) {
  if (address.IsNone()) return false;
  const int count = Survey().serverCount.load(std::memory_order_acquire);
  const int found = FindServer(address, count);
  if (found >= 0) {
    SpeedTestSamples* samples = Survey().servers[found].samples;
    if (samples == nullptr) return false;
    if (isAnswer == 0)
      RecordRequest(samples, seq, time);
    else
      RecordResponse(samples, seq, time);
    return false;
  }
  // Servers are learned from the local side's requests only, and only those whose address text fits a
  // record (no long IPv6 text).
  if (isAnswer != 0) return false;
  const AddressText ip = address.Text();
  if (ip.length >= kSpeedServerIPSize || IsLocalAddress(ip.c_str())) return false;
  if (!LearnServer(address, ip, count)) return false;
  if (Survey().servers[count].samples != nullptr) RecordRequest(Survey().servers[count].samples, seq, time);
  if (learned != nullptr) {
    learned->when = time;
    learned->number = count + 1;
    static_assert(sizeof learned->ip >= kSpeedServerIPSize);
    std::memcpy(learned->ip, ip.text, ip.length + 1);
  }
  return true;
}

// Speed-test payload, as far as it is read:
//
//   0        1        2
//   +--------+--------+-- - - - (up to 11 bytes in all, the rest unused)
//   | seq lo | seq hi |
//   +--------+--------+-- - - -
//
// The sequence number is little-endian in requests and responses alike.
bool IsSpeedTestSample(const Datagram& datagram) {
  constexpr int32_t kLongestSample = 19;  // UDP length, header included
  return (datagram.srcPort == kSpeedTestPort || datagram.dstPort == kSpeedTestPort) &&
         datagram.udpLength <= kLongestSample;
}

bool RecordSpeedTestDatagram(const Datagram& datagram, bool fromHere, SpeedServerFound* learned) {
  Survey().messagesSinceReport.fetch_add(1, std::memory_order_relaxed);
  Survey().activitySinceReport = 1;
  Survey().lastMessageTime.Set(datagram.captured);

  uint16_t seq = 0;
  // Too short to carry a sequence number: it only counts as activity.
  if (!datagram.Payload().le16(0, &seq)) return false;
  return RecordSpeedMessage(fromHere ? datagram.dst : datagram.src, seq, datagram.captured, fromHere ? 0 : 1, learned);
}

}  // namespace vantor
