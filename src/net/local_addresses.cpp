// The local address list: filled once at start-up, read for nearly every datagram afterwards.
#include "net/local_addresses.h"

#include <cstdio>
#include <cstring>

namespace vantor {
namespace {

struct LocalAddressList {
  char entries[kMostLocalAddresses][kLocalAddressSize] = {};
  // Characters of each entry the test compares, worked out once as the entry is added.
  size_t compared[kMostLocalAddresses] = {};
  int count = 0;
};

LocalAddressList& List() {
  static LocalAddressList list;
  return list;
}

}  // namespace

bool IsLocalAddress(const char* address) {
  const LocalAddressList& list = List();
  for (int i = 0; i < list.count; ++i)
    if (std::strncmp(list.entries[i], address, list.compared[i]) == 0) return true;
  return false;
}

bool IsLocalAddress(const Address& address) { return IsLocalAddress(address.Text().c_str()); }

bool LongEnoughForTheLocalTest(const char* address) { return std::strlen(address) >= kLocalAddressMinLength; }

bool AddLocalAddress(const char* address) {
  LocalAddressList& list = List();
  if (list.count >= static_cast<int>(kMostLocalAddresses) || !LongEnoughForTheLocalTest(address)) return false;
  std::snprintf(list.entries[list.count], kLocalAddressSize, "%s", address);
  list.compared[list.count] = std::strlen(list.entries[list.count]) - 3;
  ++list.count;
  return true;
}

void ClearLocalAddresses() {
  LocalAddressList& list = List();
  // Entries past the count were never written or were cleared before.
  for (int i = 0; i < list.count; ++i) {
    std::memset(list.entries[i], 0, sizeof list.entries[i]);
    list.compared[i] = 0;
  }
  list.count = 0;
}

const char* LocalAddress(int i) { return List().entries[i]; }
int LocalAddressCount() { return List().count; }

}  // namespace vantor
