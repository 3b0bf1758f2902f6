// The terminal as the default key source, and the hook that lets another source take its place.
#include "console/keyboard_source.h"

#include <atomic>

#include "platform/terminal.h"

namespace vantor {
namespace {

class TerminalKeySource : public KeySource {
 public:
  int ReadKey() override { return platform::ReadKey(); }
  bool ReadLine(char* buf, size_t size) override { return platform::ReadLine(buf, size); }
};

TerminalKeySource terminalKeys;
std::atomic<KeySource*> installedKeySource{nullptr};

}  // namespace

void SetKeySource(KeySource* source) { installedKeySource.store(source, std::memory_order_release); }

KeySource& CurrentKeySource() {
  KeySource* source = installedKeySource.load(std::memory_order_acquire);
  return source != nullptr ? *source : terminalKeys;
}

}  // namespace vantor
