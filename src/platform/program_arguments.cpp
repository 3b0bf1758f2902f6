// POSIX hands the words over as bytes, UTF-8 in a UTF-8 locale; Windows as UTF-16 beneath the ANSI copy.
#include "platform/program_arguments.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/wide_text.h"
#endif

namespace vantor::platform {

#ifdef _WIN32

void TakeArgumentsAsUtf8(int* argc, char*** argv) {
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

void TakeArgumentsAsUtf8(int*, char***) {}

#endif

}  // namespace vantor::platform
