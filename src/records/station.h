// Which station a record belongs to: the local console or PC whose match, probe, scan or speed test made it.
#pragma once

namespace vantor {

// The station's address as text, and the name the player gave it (--station NAME=ADDRESS), "" for none.
// Empty both: a record made before any station was found.
struct StationStamp {
  char address[48] = "";
  char name[32] = "";
};

}  // namespace vantor
