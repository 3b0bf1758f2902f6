// The location texts of recent addresses, so that one address costs its lookup tools once per run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/executable_folder.h"
#include "records/address_operator.h"

namespace vantor {

// Every datagram from a new server port announces a match, and each announcement wants the
// location of its address: a few hundred addresses cover any real session.
inline constexpr size_t kRememberedLocations = 256;
// Longer address texts and longer location texts are looked up every time instead.
inline constexpr size_t kLocationAddressSize = 64;
inline constexpr size_t kLocationTextSize = 512;

// Texts are kept per address and language, for the tool folder they came from: another folder
// empties the cache. An empty text is kept like any other (the tools' data do not change while the
// monitor runs). When full, the text used longest ago goes.
class LocationCache {
 public:
  explicit LocationCache(size_t capacity);
  LocationCache(const LocationCache&) = delete;
  LocationCache& operator=(const LocationCache&) = delete;

  // Copies the kept text into out (outSize bytes, at least kLocationTextSize), and the kept operator
  // into *networkOperator when given, and returns true, or returns false when there is none.
  bool Find(const char* folder, bool chinese, const char* address, char* out, size_t outSize,
            AddressOperator* networkOperator = nullptr);
  // Keeps the text, and the operator (unknown when none is given) found with it.
  void Keep(const char* folder, bool chinese, const char* address, const char* text,
            const AddressOperator* networkOperator = nullptr);
  size_t Size() const;
  void Clear();

 private:
  struct Entry {
    char address[kLocationAddressSize] = "";
    bool chinese = false;
    char text[kLocationTextSize] = "";
    AddressOperator networkOperator;
    uint64_t lastUse = 0;  // 0: unused
  };

  void UseFolder(const char* folder);  // under lock_
  Entry* Lookup(bool chinese, const char* address);

  mutable std::mutex lock_;
  char folder_[platform::kPathTextSize] = "";
  uint64_t uses_ = 0;
  std::vector<Entry> entries_;  // sized once
};

// The program's one cache.
LocationCache& RecentLocations();

}  // namespace vantor
