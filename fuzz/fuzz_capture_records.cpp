// Fuzz target, differential: the bytes of a capture file read by the monitor's walk and by libpcap alone
// must give the same records and end the same way (the end of the file, or the same refusal).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "input_file.h"
#include "support/record_comparison.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vantor::fuzz::InputFile input("vantor-fuzz-records");
  input.Write(data, size);
  // Odd sizes are walked with reads of a few bytes, so that records straddle reads everywhere; even ones
  // as the monitor reads.
  const size_t mostPerRead = size % 2 == 1 ? 1 + size % 97 : 0;
  const vantor::test::RecordComparison comparison = vantor::test::CompareWithLibpcap(input.path(), mostPerRead);
  if (!comparison.difference.empty()) {
    std::fprintf(stderr, "fuzz_capture_records: the walk (%s, %zu bytes a read) differs from libpcap: %s\n",
                 comparison.walked ? "walked" : "libpcap's reading", mostPerRead, comparison.difference.c_str());
    std::abort();
  }
  return 0;
}
