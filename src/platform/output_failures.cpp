// A short list of the outputs that failed, kept under a lock: failures are rare and come from any thread.
#include "platform/output_failures.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/console_out.h"

namespace vantor::platform {
namespace {

struct Failure {
  std::string output;
  std::string path;
  std::string why;
};

std::mutex g_lock;
std::vector<Failure> g_failures;

bool Same(const Failure& failure, std::string_view output, std::string_view path) {
  return failure.output == output && failure.path == path;
}

}  // namespace

void NoteOutputFailure(std::string_view output, std::string_view path, std::string_view why) {
  std::lock_guard<std::mutex> lock(g_lock);
  for (const Failure& failure : g_failures)
    if (Same(failure, output, path)) return;
  g_failures.push_back({std::string(output), std::string(path), std::string(why)});
}

void NoteOutputWritten(std::string_view output, std::string_view path) {
  std::lock_guard<std::mutex> lock(g_lock);
  std::erase_if(g_failures, [&](const Failure& failure) { return Same(failure, output, path); });
}

bool SayOutputFailures() {
  std::lock_guard<std::mutex> lock(g_lock);
  for (const Failure& failure : g_failures)
    console::PrintErr("The %s %s was not written whole: %s\n", failure.output.c_str(), failure.path.c_str(),
                      failure.why.c_str());
  return !g_failures.empty();
}

void ForgetOutputFailures() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_failures.clear();
}

}  // namespace vantor::platform
