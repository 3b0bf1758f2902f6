// The match supervisor.
#include "match/supervisor.h"

namespace vantor {

void* threadtimer(void*) { return nullptr; }

}  // namespace vantor
