// Where --serve listens: "[ADDRESS:]PORT", and whether other devices can reach it.
#pragma once

#include <optional>
#include <string>

#include "platform/tcp_socket.h"

namespace vantor {

struct ServeAddress {
  platform::TcpEndpoint endpoint;
  std::string host;           // the address as a URL writes it: 127.0.0.1, [::1]
  bool loopback = false;      // 127.0.0.0/8 or ::1: only this machine reaches it, no token is asked
  bool everyAddress = false;  // 0.0.0.0 or ::: every address of the machine
};

// "8765" (127.0.0.1), "0.0.0.0:8765", "192.168.1.20:8765", "[::1]:8765", "[::]:8765"; numeric addresses
// only (no name is looked up). Port 0 lets the system choose one. Nothing, with *why, for any other text.
std::optional<ServeAddress> ParseServeAddress(const std::string& text, std::string* why);

// The URL of the page at host and port: "http://127.0.0.1:8765/".
std::string PageUrl(const std::string& host, uint16_t port);

}  // namespace vantor
