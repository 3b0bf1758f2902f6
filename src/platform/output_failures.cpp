// A short list of the outputs that failed, kept under a lock: failures are rare and come from any thread.
#include "platform/output_failures.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/console_out.h"
#include "platform/safe_text.h"

namespace vantor::platform {
namespace {

struct Failure {
  std::string output;
  std::string path;
  std::string why;
};

std::mutex failuresLock;
std::vector<Failure> recordedFailures;

bool Same(const Failure& failure, std::string_view output, std::string_view path) {
  return failure.output == output && failure.path == path;
}

}  // namespace

void NoteOutputFailure(std::string_view output, std::string_view path, std::string_view why) {
  std::lock_guard<std::mutex> lock(failuresLock);
  for (const Failure& failure : recordedFailures)
    if (Same(failure, output, path)) return;
  recordedFailures.push_back({std::string(output), std::string(path), std::string(why)});
}

void NoteOutputWritten(std::string_view output, std::string_view path) {
  std::lock_guard<std::mutex> lock(failuresLock);
  std::erase_if(recordedFailures, [&](const Failure& failure) { return Same(failure, output, path); });
}

bool SayOutputFailures() {
  std::lock_guard<std::mutex> lock(failuresLock);
  for (const Failure& failure : recordedFailures)
    console::PrintErr("The %s %s was not written whole: %s\n", failure.output.c_str(), SafeText(failure.path).c_str(),
                      failure.why.c_str());
  return !recordedFailures.empty();
}

void ForgetOutputFailures() {
  std::lock_guard<std::mutex> lock(failuresLock);
  recordedFailures.clear();
}

}  // namespace vantor::platform
