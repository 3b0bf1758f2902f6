// Analysis of a capture file through the live analysis, at full speed, on the capture's own time.
#pragma once

#include "app/options.h"

#include "app/presenters.h"

namespace vantor {

// Analyses the pcap or pcapng file line.captureFile and returns the exit status: 0 when it was analysed
// (also when it ends early), kExitUsage when it cannot be opened or is not a capture of a known link type.
// line.localAddresses are the player's addresses; when empty they are inferred from the file, which must
// then be one that can be read twice (not a pipe). Started as root, it runs as line.dropUser (see
// platform::DropRootPrivileges) once the file is open, before it reads a byte of it. The presenters are
// those the line asks for (--json, --log, --html, --summary). At the end, standard error says what the
// analysis found; while it reads, a progress line shows there when it is a terminal.
int ReplayCaptureFile(const CommandLine& line);

}  // namespace vantor
