// The once-a-second match supervisor: ends silent matches, writes the match log, reports speed tests.
#pragma once

namespace vantor {

// Supervisor thread body; never returns.
void* threadtimer(void* arg);

}  // namespace vantor
