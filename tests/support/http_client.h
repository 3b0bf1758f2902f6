// Plain HTTP/1.1 requests from inside a test namespace, for the live tests of the monitor's page server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantor::test {

struct HttpAnswer {
  int status = 0;    // 0: no answer came
  std::string head;  // the status line and the headers
  std::string body;  // as it came (chunked streams unparsed)

  // The value of a header, or "" when there is none.
  std::string Header(const std::string& name) const;
};

// Sends request (a whole request head, and a body if any) to address:port from inside the namespace
// and reads until the server closes, at most limitMs.
HttpAnswer HttpRequest(const std::string& ns, const std::string& address, uint16_t port, const std::string& request,
                       int limitMs = 5000);

// GET path with the given extra header lines ("Name: value").
HttpAnswer HttpGet(const std::string& ns, const std::string& address, uint16_t port, const std::string& path,
                   const std::vector<std::string>& headers = {}, int limitMs = 5000);

// Connections held open from inside the namespace, each after sending `sent` and nothing more: slow
// clients, or a stream reader that never reads (a small receive buffer). Closed when this goes.
class HeldConnections {
 public:
  HeldConnections(const std::string& ns, const std::string& address, uint16_t port, int count, const std::string& sent,
                  int receiveBuffer = 0);
  ~HeldConnections();
  HeldConnections(const HeldConnections&) = delete;
  HeldConnections& operator=(const HeldConnections&) = delete;

  int Opened() const { return static_cast<int>(fds_.size()); }

 private:
  std::vector<int> fds_;
};

}  // namespace vantor::test
