// Standard output and standard error as file descriptors: UTF-8 as it is, converted with iconv where the
// locale's code set is a GB one.
#include "platform/console_device.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include "platform/console_out.h"
#include "platform/terminal.h"

namespace vantor::console {
namespace {

iconv_t toGbk = reinterpret_cast<iconv_t>(-1);  // set once at start-up, used under the writer's lock

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A closed terminal or pipe: nothing sensible left to do with the text. A pipe whose reader has
      // gone ends the monitor in order.
      if (errno == EPIPE) platform::EndInOrderWithoutReader();
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

bool IsPlainAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

void WriteToDevice(bool standardOutput, std::string_view text) {
  const int fd = standardOutput ? STDOUT_FILENO : STDERR_FILENO;
  if (toGbk == reinterpret_cast<iconv_t>(-1) || IsPlainAscii(text)) {
    WriteAll(fd, text.data(), text.size());
    return;
  }
  char converted[8192];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  iconv(toGbk, nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0) {
    char* out = converted;
    size_t outLeft = sizeof converted;
    size_t rc = iconv(toGbk, &in, &inLeft, &out, &outLeft);
    WriteAll(fd, converted, sizeof converted - outLeft);
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // A byte the code page cannot hold: pass it through rather than lose the rest of the text.
      WriteAll(fd, in, 1);
      ++in;
      --inLeft;
    }
  }
}

bool DeviceIsTerminal(bool standardOutput) { return isatty(standardOutput ? STDOUT_FILENO : STDERR_FILENO) == 1; }

bool DeviceShowsColourSequences(bool) { return true; }

void InitConsoleEncoding() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) return;
  if (std::strcmp(codeset, "GBK") == 0 || std::strcmp(codeset, "GB2312") == 0 ||
      std::strcmp(codeset, "GB18030") == 0) {
    toGbk = iconv_open(codeset, "UTF-8");
  }
}

}  // namespace vantor::console
