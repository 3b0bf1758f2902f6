// Location lookup.
#include "location/location.h"

namespace vantor {

char* GetAreaFromIP(char* out, size_t outSize, const char*) {
  if (outSize > 0) out[0] = '\0';
  return out;
}

}  // namespace vantor
