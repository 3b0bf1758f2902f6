// POSIX hands the words over as bytes, UTF-8 in a UTF-8 locale, and has no text mode; Windows hands them
// over as UTF-16 beneath the ANSI copy, and its C run time starts the standard streams in text mode.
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
#endif

namespace vantor::platform {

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

#else

void PrepareProgram(int*, char***) {}

#endif

}  // namespace vantor::platform
