// Colour sequences the console shows, by what they mean to the player.
#pragma once

namespace vantor::console {

inline constexpr const char* kReset = "\x1b[0m";
inline constexpr const char* kBold = "\x1b[;;1m";            // figures inside report lines
inline constexpr const char* kYellowOnBlack = "\x1b[40;33;1m";  // latency, holding count, confirming
inline constexpr const char* kPeerPeerTag = "\x1b[47;31;1m";    // "peer-peer match"
inline constexpr const char* kServerTag = "\x1b[47;34;1m";      // "(peer-server-peer)"

// A failed probe: a bold red X on black.
inline constexpr const char* kFailedProbeMark = "\x1b[40;31;1mX\x1b[0m";

// Latency dots, lowest band first.
inline constexpr const char* kDotUnder25 = "\x1b[40;37;0m.\x1b[0m";
inline constexpr const char* kDotUnder50 = "\x1b[40;32;1m.\x1b[0m";
inline constexpr const char* kDotUnder75 = "\x1b[40;33;1m.\x1b[0m";
inline constexpr const char* kDotUnder100 = "\x1b[40;36;1m.\x1b[0m";
inline constexpr const char* kDotUnder150 = "\x1b[40;34;1m.\x1b[0m";
inline constexpr const char* kDotUnder200 = "\x1b[40;35;1m.\x1b[0m";
inline constexpr const char* kDotUnder300 = "\x1b[40;31;1m.\x1b[0m";
inline constexpr const char* kDotUnder400 = "\x1b[31m.\x1b[0m";
inline constexpr const char* kDotFrom400 = "\x1b[35m.\x1b[0m";

}  // namespace vantor::console
