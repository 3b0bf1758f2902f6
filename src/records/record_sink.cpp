// The installed presenters.
#include "records/record_sink.h"

namespace vantor {
namespace {

std::atomic<RecordSink*> g_sinks[kRecordSinksMax] = {};

}  // namespace

std::atomic<RecordSink*>* InstalledRecordSinks() { return g_sinks; }

void SetRecordSinks(std::initializer_list<RecordSink*> sinks) {
  int kept = 0;
  for (RecordSink* sink : sinks)
    if (sink != nullptr && kept < kRecordSinksMax) g_sinks[kept++].store(sink, std::memory_order_release);
  for (int i = kept; i < kRecordSinksMax; ++i) g_sinks[i].store(nullptr, std::memory_order_release);
}

}  // namespace vantor
