// The byte layout a frame fuzz input uses, shared by the fuzz target and the seed maker.
//
//   0          1      2      3      4      5 ...
//  +----------+------+------+------+------+-----------------+----
//  | settings | step (BE, ms)| length (BE) | frame (length)  | next record ...
//  +----------+------+------+------+------+-----------------+----
//  settings: bits 0..2 pick the link type (kFrameLinkTypes; the last two the decoder does not know),
//            bit 3 a Simplified Chinese system, bit 4 the player typing at a prompt.
//  Each record is one captured frame, `step` milliseconds after the one before. A record cut short by
//  the end of the input keeps the bytes that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantor::fuzz {

inline constexpr int kFrameLinkTypes[] = {1, 12, 101, 0, 113, 276, 228, 147};
inline constexpr uint8_t kSettingLinkMask = 0x07;
inline constexpr uint8_t kSettingChinese = 0x08;
inline constexpr uint8_t kSettingPlayerTyping = 0x10;
inline constexpr size_t kRecordHeaderSize = 4;

// Appends one record to an input being built.
inline void AppendFrameRecord(std::vector<uint8_t>& input, uint16_t stepMs, const std::vector<uint8_t>& frame) {
  const size_t length = frame.size() > 0xffff ? 0xffff : frame.size();
  input.push_back(static_cast<uint8_t>(stepMs >> 8));
  input.push_back(static_cast<uint8_t>(stepMs));
  input.push_back(static_cast<uint8_t>(length >> 8));
  input.push_back(static_cast<uint8_t>(length));
  input.insert(input.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace vantor::fuzz
