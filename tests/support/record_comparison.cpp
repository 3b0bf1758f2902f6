// Reading a capture file through CaptureRecords and through libpcap alone, side by side.
#include "support/record_comparison.h"

#include <pcap/pcap.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <sstream>

#include "capture/capture_records.h"
#include "platform/descriptors.h"

namespace vantor::test {
namespace {

std::string RecordText(const pcap_pkthdr& header) {
  std::ostringstream text;
  text << "time " << header.ts.tv_sec << "." << header.ts.tv_usec << ", " << header.caplen << " of " << header.len
       << " bytes";
  return text.str();
}

}  // namespace

RecordComparison CompareWithLibpcap(const std::string& path, size_t mostPerRead) {
  RecordComparison comparison;
  char errbuf[PCAP_ERRBUF_SIZE] = {};
  pcap_t* reference = pcap_open_offline(path.c_str(), errbuf);
  const int fd = platform::OpenForReading(path);
  if (fd < 0) {
    comparison.difference = "cannot open " + path;
    if (reference != nullptr) pcap_close(reference);
    return comparison;
  }
  std::optional<CaptureRecords> records;
  if (mostPerRead != 0)
    records.emplace(mostPerRead);
  else
    records.emplace();
  std::string error;
  const bool opened = records->Open(fd, &error);
  comparison.walked = records->WalkedInPlace();
  if (reference == nullptr || !opened) {
    if (reference != nullptr || opened || error != errbuf)
      comparison.difference = "opening: libpcap says \"" + std::string(reference != nullptr ? "" : errbuf) +
                              "\", the monitor \"" + (opened ? "" : error) + "\"";
  } else {
    for (;;) {
      pcap_pkthdr* expectedHeader = nullptr;
      const u_char* expectedFrame = nullptr;
      pcap_pkthdr* header = nullptr;
      const u_char* frame = nullptr;
      const int expected = pcap_next_ex(reference, &expectedHeader, &expectedFrame);
      const int result = records->Next(&header, &frame);
      const std::string where = "record " + std::to_string(comparison.records + 1) + ": ";
      if (result != expected) {
        comparison.difference = where + "libpcap's result " + std::to_string(expected) + " (" +
                                (expected == PCAP_ERROR ? pcap_geterr(reference) : "") + "), the monitor's " +
                                std::to_string(result) + " (" + (result == PCAP_ERROR ? records->ErrorText() : "") + ")";
        break;
      }
      if (result != 1) {
        if (result == PCAP_ERROR && std::strcmp(pcap_geterr(reference), records->ErrorText()) != 0)
          comparison.difference = where + "libpcap says \"" + pcap_geterr(reference) + "\", the monitor \"" +
                                  records->ErrorText() + "\"";
        break;
      }
      if (RecordText(*header) != RecordText(*expectedHeader) ||
          std::memcmp(frame, expectedFrame, expectedHeader->caplen) != 0) {
        comparison.difference = where + "libpcap's " + RecordText(*expectedHeader) + ", the monitor's " +
                                RecordText(*header) + " (or other bytes)";
        break;
      }
      ++comparison.records;
    }
  }
  records->Close();
  if (reference != nullptr) pcap_close(reference);
  close(fd);
  return comparison;
}

}  // namespace vantor::test
