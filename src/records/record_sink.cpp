// The installed presenters, and the output thread that presents records once it runs.
#include "records/record_sink.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "records/output_queue.h"

namespace vantor {
namespace {

struct InstalledSinks {
  RecordPreparation* preparation = nullptr;
  std::vector<RecordSink*> sinks;
};

std::atomic<const InstalledSinks*> installedSinks{nullptr};

// Every list ever installed stays until the process ends: a record being handed out on another thread
// may still be going through the one before. Lists change only at start-up and between tests.
std::mutex listsLock;
std::vector<std::unique_ptr<const InstalledSinks>>& Lists() {
  static auto* lists = new std::vector<std::unique_ptr<const InstalledSinks>>();
  return *lists;
}

// The running output thread's queue, or none.
std::atomic<OutputQueue*> runningQueue{nullptr};
std::unique_ptr<OutputQueue>& OwnedQueue() {
  static std::unique_ptr<OutputQueue> queue;
  return queue;
}

void Present(Record& record) {
  const InstalledSinks* installed = installedSinks.load(std::memory_order_acquire);
  if (installed == nullptr) return;
  if (installed->preparation != nullptr) installed->preparation->Prepare(record);
  for (RecordSink* sink : installed->sinks) sink->On(record);
}

}  // namespace

void SetRecordSinks(std::initializer_list<RecordSink*> sinks, RecordPreparation* preparation) {
  auto list = std::make_unique<InstalledSinks>();
  list->preparation = preparation;
  for (RecordSink* sink : sinks)
    if (sink != nullptr) list->sinks.push_back(sink);
  std::lock_guard<std::mutex> lock(listsLock);
  installedSinks.store(list.get(), std::memory_order_release);
  Lists().push_back(std::move(list));
}

void Publish(const Record& record) {
  if (OutputQueue* queue = runningQueue.load(std::memory_order_acquire)) return queue->Push(record);
  // Without the output thread (tests, the report from an event file) the caller's thread presents a copy
  // of its own, which the preparation may fill in.
  Record prepared = record;
  Present(prepared);
}

void StartOutputThread(OutputPace pace) {
  if (runningQueue.load() != nullptr) return;
  OwnedQueue() = std::make_unique<OutputQueue>(Present, pace);
  runningQueue.store(OwnedQueue().get(), std::memory_order_release);
}

bool WaitUntilRecordsPresented(const std::stop_token& stop) {
  OutputQueue* queue = runningQueue.load(std::memory_order_acquire);
  return queue == nullptr || queue->WaitUntilPresented(stop);
}

void StopOutputThread() {
  runningQueue.store(nullptr, std::memory_order_release);
  OwnedQueue().reset();
}

}  // namespace vantor
