// The process set-up both fuzz targets share: no console output, no location tools, one time zone.
#pragma once

#include <stdlib.h>

#include <string_view>

#include "platform/console_out.h"
#include "location/lookup_tool.h"

namespace vantor::fuzz {

class NullSink final : public console::OutputSink {
 public:
  void Write(console::Stream, std::string_view) override {}
};

inline void SetUpQuietProcess() {
  static NullSink sink;
  console::SetOutputSink(&sink);
  // A folder that does not exist: the location lookup finds no tool to start.
  SetLookupToolFolder("/nonexistent/vantor-fuzz-iparea");
  // The same input gives the same date and time texts on every machine, and the C library need not look
  // at the system's time zone file for every one of them.
  setenv("TZ", "UTC0", 1);
}

}  // namespace vantor::fuzz
