// Writes each record's event as one line of JSON (field names and meanings: docs/events.md), whole.
#include "presentation/json_events.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/append_file.h"
#include "platform/console_out.h"
#include "platform/output_failures.h"
#include "platform/program_start.h"
#include "platform/safe_text.h"
#include "platform/terminal.h"

namespace vantor {

JsonEventWriter::JsonEventWriter(int fd, bool ownsFd, std::string name, EventStyle style)
    : fd_(fd),
      ownsFd_(ownsFd),
      regularFile_([fd] {
        struct stat info {};
        return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
      }()),
      name_(std::move(name)),
      style_(style) {}

JsonEventWriter::~JsonEventWriter() {
  if (ownsFd_) close(fd_);
}

void JsonEventWriter::WriteLine(std::string line) {
  line += '\n';
  std::lock_guard<std::mutex> lock(writeLock_);
  struct stat before {};
  const bool sized = regularFile_ && fstat(fd_, &before) == 0;
  if (platform::WriteAll(fd_, line.data(), line.size())) return;
  const int error = errno;
  // Standard output's reader has gone (`--json - | head`): the monitor ends in order.
  if (error == EPIPE && fd_ == STDOUT_FILENO) platform::EndInOrderWithoutReader();
  // Take back a line cut short (a full disk), so the file never holds half an event for a reader to trip on.
  const bool cutLineLeft = sized && !platform::CutFile(fd_, before.st_size);
  if (failed_.exchange(true, std::memory_order_relaxed)) return;
  console::PrintErr("\nUnable to write the event file %s: %s%s\n", platform::SafeText(name_).c_str(), std::strerror(error),
                    cutLineLeft ? " (its last line may be cut short)" : "");
  platform::NoteOutputFailure("event file", name_, std::strerror(error));
}

std::unique_ptr<JsonEventWriter> OpenJsonEvents(const std::string& path, std::string* error, EventStyle style) {
  if (path == "-") {
    // Started with standard output closed, the events would go nowhere.
    if (platform::StandardOutputWasClosed()) {
      if (error != nullptr) *error = "standard output is closed";
      return nullptr;
    }
    return std::make_unique<JsonEventWriter>(STDOUT_FILENO, false, "standard output", style);
  }
  bool created = false;
  const char* why = nullptr;
  const int fd = platform::OpenForAppending(path.c_str(), &created, &why);
  if (fd < 0) {
    if (error != nullptr) *error = why;
    return nullptr;
  }
  return std::make_unique<JsonEventWriter>(fd, true, path, style);
}

}  // namespace vantor
