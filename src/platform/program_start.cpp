// POSIX hands the words over as bytes, UTF-8 in a UTF-8 locale, has no text mode, and may start a program
// without a standard stream; Windows hands them over as UTF-16 beneath the ANSI copy, and its C run time
// starts the standard streams in text mode.
#include "platform/program_start.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/wide_text.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#endif

namespace vantor::platform {
namespace {

bool outputWasClosed = false;

}  // namespace

bool StandardOutputWasClosed() { return outputWasClosed; }

#ifdef _WIN32

void PrepareProgram(int* argc, char*** argv) {
  for (const int stream : {0, 1, 2}) _setmode(stream, _O_BINARY);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  static std::vector<std::string> words;
  static std::vector<char*> pointers;
  words.clear();
  for (int i = 0; i < count; ++i) words.push_back(Utf8Text(wide[i]));
  LocalFree(wide);
  pointers.clear();
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  *argc = count;
  *argv = pointers.data();
}

void KeepRunningWhenOutputBreaks() {}

#else

void PrepareProgram(int*, char***) {
  // In order: each open takes the lowest free number, the one just found closed.
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    if (stream == STDOUT_FILENO) outputWasClosed = true;
    // Without /dev/null the stream cannot be kept: a start-up failure rather than text in the wrong place.
    if (open("/dev/null", O_RDWR) != stream) _exit(255);
  }
}

void KeepRunningWhenOutputBreaks() { signal(SIGPIPE, SIG_IGN); }

#endif

}  // namespace vantor::platform
