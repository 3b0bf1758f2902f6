// The installed presenters.
#include "records/record_sink.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vantor {
namespace {

using SinkList = std::vector<RecordSink*>;

std::atomic<const SinkList*> g_installed{nullptr};

// Every list ever installed stays until the process ends: a record being handed out on another thread
// may still be going through the one before. Lists change only at start-up and between tests.
std::mutex g_listsLock;
std::vector<std::unique_ptr<const SinkList>>& Lists() {
  static auto* lists = new std::vector<std::unique_ptr<const SinkList>>();
  return *lists;
}

}  // namespace

void SetRecordSinks(std::initializer_list<RecordSink*> sinks) {
  auto list = std::make_unique<SinkList>();
  for (RecordSink* sink : sinks)
    if (sink != nullptr) list->push_back(sink);
  std::lock_guard<std::mutex> lock(g_listsLock);
  g_installed.store(list.get(), std::memory_order_release);
  Lists().push_back(std::move(list));
}

void Publish(const Record& record) {
  const SinkList* sinks = g_installed.load(std::memory_order_acquire);
  if (sinks == nullptr) return;
  for (RecordSink* sink : *sinks) sink->On(record);
}

}  // namespace vantor
