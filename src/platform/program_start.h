// What the system hands a starting program, made alike everywhere: the command line as UTF-8 words, the
// standard streams open and carrying bytes as they are written.
#pragma once

namespace vantor::platform {

// Call first in main. On Windows the words are taken again from the wide command line
// (GetCommandLineW), so that a file name in any script reaches the program whole even where the
// manifest's UTF-8 code page is not honoured (argv then points at them; they live until the program
// ends), and standard input, output and error are switched to binary, so that "\n" stays one byte.
// Elsewhere a standard stream the program was started without (descriptor 0, 1 or 2 closed, as
// `>&-` leaves it) is opened on /dev/null: the next file or socket would take its number, and the
// console's text would go into the match log, or out of the capture's socket onto the network as frames.
void PrepareProgram(int* argc, char*** argv);

// Whether standard output was closed when the program started (PrepareProgram put /dev/null there).
bool StandardOutputWasClosed();

// The live monitor's: a reader of its output that goes away (a pipe into `head` or `jq` that has ended)
// makes the write fail (EPIPE) instead of ending the program at once (SIGPIPE), so the monitor can end
// in order and log the match in progress. Lookup tools it starts get the default back. Nothing to do on
// Windows, which has no such signal.
void KeepRunningWhenOutputBreaks();

}  // namespace vantor::platform
