// A run's presenters, and the output thread that presents records once it runs.
#include "records/record_sink.h"

#include "records/output_queue.h"

namespace vantor {

RecordOutput::RecordOutput(std::initializer_list<RecordSink*> presenters, RecordPreparation* preparation) {
  SetPresenters(presenters, preparation);
}

RecordOutput::~RecordOutput() { StopThread(); }

void RecordOutput::SetPresenters(std::initializer_list<RecordSink*> presenters, RecordPreparation* preparation) {
  // The output thread reads the list: it finishes what is queued with the old one.
  if (queue_) queue_->WaitUntilPresented();
  preparation_ = preparation;
  presenters_.clear();
  for (RecordSink* presenter : presenters)
    if (presenter != nullptr) presenters_.push_back(presenter);
}

void RecordOutput::Present(Record& record) {
  if (preparation_ != nullptr) preparation_->Prepare(record);
  for (RecordSink* presenter : presenters_) presenter->On(record);
}

void RecordOutput::Publish(const Record& record) {
  if (OutputQueue* queue = running_.load(std::memory_order_acquire)) return queue->Push(record);
  // Without the output thread (tests, the report from an event file) the caller's thread presents a copy
  // of its own, which the preparation may fill in.
  Record prepared = record;
  Present(prepared);
}

void RecordOutput::StartThread(OutputPace pace) {
  if (queue_) return;
  queue_ = std::make_unique<OutputQueue>([this](Record& record) { Present(record); }, pace);
  running_.store(queue_.get(), std::memory_order_release);
}

bool RecordOutput::WaitUntilPresented(const std::stop_token& stop) {
  OutputQueue* queue = running_.load(std::memory_order_acquire);
  return queue == nullptr || queue->WaitUntilPresented(stop);
}

void RecordOutput::StopThread() {
  running_.store(nullptr, std::memory_order_release);
  queue_.reset();
}

}  // namespace vantor
