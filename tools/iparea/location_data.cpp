// Location databases read through libmaxminddb, one open per look-up.
#include "location_data.h"

#include <maxminddb.h>
#include "platform/network_headers.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "location/location_data_folder.h"
#include "platform/calendar.h"

namespace vantor::iparea {
namespace {

// One database file, mapped for the life of the object.
class LocationFile {
 public:
  explicit LocationFile(const std::string& path) {
    errno = 0;
    const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &db_);
    open_ = status == MMDB_SUCCESS;
    // A missing file is the normal state before the data is installed; anything else is worth a word.
    if (!open_ && !(status == MMDB_FILE_OPEN_ERROR && errno == ENOENT)) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), MMDB_strerror(status));
    }
  }
  ~LocationFile() {
    if (open_) MMDB_close(&db_);
  }
  LocationFile(const LocationFile&) = delete;
  LocationFile& operator=(const LocationFile&) = delete;

  bool IsOpen() const { return open_; }
  const MMDB_s& Database() const { return db_; }

  // The row for address; nothing when there is none, or when an IPv6 address meets IPv4-only data.
  std::optional<MMDB_entry_s> Find(const LookupAddress& address) {
    if (!open_) return std::nullopt;
    sockaddr_storage storage{};
    if (address.isIpv4) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
      v4.sin_family = AF_INET;
      v4.sin_addr = address.ipv4;
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
      v6.sin6_family = AF_INET6;
      v6.sin6_addr = address.ipv6;
    }
    int error = MMDB_SUCCESS;
    MMDB_lookup_result_s result = MMDB_lookup_sockaddr(&db_, reinterpret_cast<const sockaddr*>(&storage), &error);
    if (error != MMDB_SUCCESS || !result.found_entry) return std::nullopt;
    return result.entry;
  }

 private:
  MMDB_s db_{};
  bool open_ = false;
};

// The text at the path below entry (a null-terminated list of keys); empty unless it is a text.
template <typename... Keys>
std::string TextAt(MMDB_entry_s entry, Keys... keys) {
  MMDB_entry_data_s data{};
  if (MMDB_get_value(&entry, &data, keys..., nullptr) != MMDB_SUCCESS) return {};
  if (!data.has_data || data.type != MMDB_DATA_TYPE_UTF8_STRING) return {};
  return std::string(data.utf8_string, data.data_size);
}

// The unsigned number at key of entry; nothing unless it is one.
std::optional<uint32_t> NumberAt(MMDB_entry_s entry, const char* key) {
  MMDB_entry_data_s data{};
  if (MMDB_get_value(&entry, &data, key, nullptr) != MMDB_SUCCESS || !data.has_data) return std::nullopt;
  switch (data.type) {
    case MMDB_DATA_TYPE_UINT16: return data.uint16;
    case MMDB_DATA_TYPE_UINT32: return data.uint32;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<CurrentPlace> FindCurrentPlace(const std::string& folder, const LookupAddress& address) {
  LocationFile file(folder + (address.isIpv4 ? kCityIpv4File : kCityIpv6File));
  const std::optional<MMDB_entry_s> entry = file.Find(address);
  if (!entry) return std::nullopt;
  return CurrentPlace{TextAt(*entry, "country_code"), TextAt(*entry, "state1"), TextAt(*entry, "city")};
}

std::optional<NetworkOperator> FindNetworkOperator(const std::string& folder, const LookupAddress& address) {
  LocationFile file(folder + (address.isIpv4 ? kOperatorIpv4File : kOperatorIpv6File));
  const std::optional<MMDB_entry_s> entry = file.Find(address);
  if (!entry) return std::nullopt;
  const std::optional<uint32_t> number = NumberAt(*entry, "autonomous_system_number");
  if (!number) return std::nullopt;
  return NetworkOperator{*number, TextAt(*entry, "autonomous_system_organization")};
}

std::string DescribeDataFile(const std::string& folder, const char* file) {
  LocationFile data(folder + file);
  if (!data.IsOpen()) return std::string(file) + ": not installed";
  const auto built = static_cast<time_t>(data.Database().metadata.build_epoch);
  tm day{};
  char date[16] = "?";
  if (platform::UtcCalendar(built, &day)) std::strftime(date, sizeof date, "%Y-%m-%d", &day);
  return std::string(file) + ": built " + date;
}

}  // namespace vantor::iparea
