// The byte layout a frame fuzz input uses, shared by the fuzz target and the seed maker.
//
//   0          1      2      3      4      5 ...
//  +----------+------+------+------+------+-----------------+----
//  | settings | step (BE, ms)| length (BE) | frame (length)  | next record ...
//  +----------+------+------+------+------+-----------------+----
//  settings: bits 0..2 and 5 pick the link type (kFrameLinkTypes, bit 5 the high bit of the pick; 147
//            and 105 are unknown to the decoder, picks 10 to 14 repeat the links richest in formats),
//            bit 3 a Simplified Chinese system, bit 4 the player typing at a prompt.
//  Each record is one captured frame, `step` milliseconds after the one before. A record cut short by
//  the end of the input keeps the bytes that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantor::fuzz {

inline constexpr int kFrameLinkTypes[] = {1, 12, 101, 0, 113, 276, 228, 147, 229, 14, 1, 1, 113, 276, 1, 105};
inline constexpr uint8_t kSettingLinkMask = 0x07;
inline constexpr uint8_t kSettingLinkHighBit = 0x20;
inline constexpr uint8_t kSettingChinese = 0x08;
inline constexpr uint8_t kSettingPlayerTyping = 0x10;

// Which of kFrameLinkTypes the settings pick.
inline size_t LinkChoice(uint8_t settings) {
  return static_cast<size_t>((settings & kSettingLinkMask) | ((settings & kSettingLinkHighBit) != 0 ? 8 : 0));
}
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
