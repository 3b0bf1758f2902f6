// The per-second server monitor.
#include "probe/server_monitor.h"

namespace vantor {

pthread_t g_nThreadDetectPort{};

void* threadDetectPort(void*) { return nullptr; }
void PrintServerStatus() {}

}  // namespace vantor
