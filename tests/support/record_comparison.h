// The records of a capture file as the monitor reads them, compared with libpcap's own reading of it.
#pragma once

#include <cstddef>
#include <string>

namespace vantor::test {

struct RecordComparison {
  std::string difference;  // empty when both hand out the same records and end the same way
  bool walked = false;     // the monitor walked the file itself instead of asking libpcap
  size_t records = 0;      // records both handed out
};

// Opens the file both ways (CaptureRecords; pcap_open_offline and pcap_next_ex) and reads it to the end:
// the same refusal to open, the same records (times, lengths, bytes) and the same end (the end of the
// file, or the same error text).
// mostPerRead: the most a read of the walk asks for (0: as the monitor reads).
RecordComparison CompareWithLibpcap(const std::string& path, size_t mostPerRead = 0);

}  // namespace vantor::test
