// Reads --serve's "[ADDRESS:]PORT" into the endpoint the server binds.
#include "serve/serve_address.h"

#include <cstring>

#include "net/address_text.h"

namespace vantor {
namespace {

bool PortOf(const std::string& text, uint16_t* port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long value = std::stoul(text);
  if (value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

std::optional<ServeAddress> ParseServeAddress(const std::string& text, std::string* why) {
  ServeAddress serve;
  std::string address = "127.0.0.1";
  std::string port = text;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find("]:");
    if (close == std::string::npos) {
      *why = "an IPv6 address is written in brackets before its port: [::1]:8765";
      return std::nullopt;
    }
    address = text.substr(1, close - 1);
    port = text.substr(close + 2);
    serve.endpoint.ipv6 = true;
  } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    address = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (address.find(':') != std::string::npos) {
      *why = "an IPv6 address is written in brackets before its port: [::1]:8765";
      return std::nullopt;
    }
  }
  if (!PortOf(port, &serve.endpoint.port)) {
    *why = "the port is a number from 0 to 65535";
    return std::nullopt;
  }
  const int family = serve.endpoint.ipv6 ? kFamilyIPv6 : kFamilyIPv4;
  if (ParseAddressText(family, address.c_str(), serve.endpoint.address) != 1) {
    *why = serve.endpoint.ipv6 ? "not an IPv6 address" : "not an IPv4 address (a name is not looked up)";
    return std::nullopt;
  }
  const unsigned char* bytes = serve.endpoint.address;
  if (serve.endpoint.ipv6) {
    static const unsigned char kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char kAny6[16] = {};
    serve.loopback = std::memcmp(bytes, kLoopback6, 16) == 0;
    serve.everyAddress = std::memcmp(bytes, kAny6, 16) == 0;
    serve.host = "[" + address + "]";
  } else {
    serve.loopback = bytes[0] == 127;
    serve.everyAddress = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
    serve.host = address;
  }
  return serve;
}

std::string PageUrl(const std::string& host, uint16_t port) {
  return "http://" + host + ":" + std::to_string(port) + "/";
}

}  // namespace vantor
