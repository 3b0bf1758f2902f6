// The names of the program's companions as the player's copy has them: the Debian package and the source
// tree keep them in docs/ and scripts/, the Windows zip beside the program.
#pragma once

namespace vantor::platform {

#ifdef _WIN32
// The page of the event fields (--json).
inline constexpr const char kEventsPage[] = "events.md";
// What fetches newer location data.
inline constexpr const char kFetchNewerLocationData[] =
    "powershell -ExecutionPolicy Bypass -File fetch_location_data.ps1 -Refresh";
#else
inline constexpr const char kEventsPage[] = "docs/events.md";
inline constexpr const char kFetchNewerLocationData[] = "scripts/fetch_location_data.sh --refresh";
#endif

}  // namespace vantor::platform
