// The live page's server against clients that misbehave: a head too large, a head that never ends, two
// hundred of those at once, more clients than it serves, and a stream reader that never reads. The
// server stays bounded, the next client is served, and the presenter never waits.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "serve/live_view.h"
#include "serve/web_server.h"
#include "serve/web_server_support.h"

namespace vantor {
namespace {

using Clock = std::chrono::steady_clock;
using test::ServedView;

// A raw connection to the server, closed when it goes.
class RawClient {
 public:
  explicit RawClient(uint16_t port, int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  RawClient(RawClient&& other) noexcept : fd_(other.fd_), connected_(other.connected_) { other.fd_ = -1; }
  RawClient(const RawClient&) = delete;

  bool connected() const { return connected_; }
  bool Send(const std::string& text) {
    return send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // Everything until the server closes, at most limitMs; *closed tells whether it did.
  std::string ReadToEnd(int limitMs, bool* closed) {
    std::string got;
    *closed = false;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(limitMs);
    while (Clock::now() < end) {
      pollfd watch{fd_, POLLIN, 0};
      const int left =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (poll(&watch, 1, left > 0 ? left : 0) <= 0) break;
      char buffer[4096];
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        *closed = true;
        break;
      }
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// GET path as a browser sends it, answered whole within limitMs: the status line, or "" when none came.
std::string StatusOf(uint16_t port, const std::string& path, int limitMs = 3000) {
  RawClient client(port);
  if (!client.connected() || !client.Send("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n")) return "";
  bool closed = false;
  const std::string answer = client.ReadToEnd(limitMs, &closed);
  return answer.substr(0, answer.find("\r\n"));
}

WebServerSettings Quick(size_t clients = 16) {
  WebServerSettings settings;
  settings.maxClients = clients;
  settings.requestLimitMs = 1000;
  settings.writeLimitMs = 1000;
  return settings;
}

TEST(WebServerLimitsTest, AHeadBeyond8KiBIsRefusedAndOneWithinIsServed) {
  ServedView served(Quick());
  const std::string within(7 * 1024, 'a');
  RawClient fits(served.port());
  ASSERT_TRUE(fits.Send("GET /state HTTP/1.1\r\nX-Padding: " + within + "\r\n\r\n"));
  bool closed = false;
  EXPECT_EQ(fits.ReadToEnd(3000, &closed).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);

  RawClient large(served.port());
  large.Send("GET /state HTTP/1.1\r\n");
  for (int i = 0; i < 4; ++i) large.Send("X-Padding-" + std::to_string(i) + ": " + std::string(2 * 1024, 'a') + "\r\n");
  large.Send("\r\n");
  const std::string answer = large.ReadToEnd(3000, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer;
}

TEST(WebServerLimitsTest, AHeadThatNeverEndsIsCutOffAtItsTimeLimitHoweverSlowlyItTrickles) {
  ServedView served(Quick());
  RawClient silent(served.port());
  ASSERT_TRUE(silent.Send("GET / HTTP/1.1\r\n"));
  RawClient trickling(served.port());
  const Clock::time_point started = Clock::now();
  bool closed = false;
  // A byte every 200 ms keeps every read's wait short, but not the whole head's.
  for (int i = 0; i < 20 && !closed; ++i) {
    trickling.Send("X");
    trickling.ReadToEnd(200, &closed);
  }
  EXPECT_TRUE(closed) << "a trickling head is cut off";
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(3000));
  silent.ReadToEnd(2000, &closed);
  EXPECT_TRUE(closed) << "a silent head is cut off";
}

TEST(WebServerLimitsTest, TwoHundredSlowConnectionsLeaveTheNextClientServed) {
  ServedView served(Quick());
  std::vector<RawClient> slow;
  for (int i = 0; i < 200; ++i) {
    slow.emplace_back(served.port());
    ASSERT_TRUE(slow.back().connected());
    slow.back().Send("GET /state HTTP/1.1\r\nHost:");
  }
  // Those beyond the sixteen served are refused at once; the sixteen are cut off at their head's limit.
  const Clock::time_point started = Clock::now();
  std::string status;
  while (Clock::now() - started < std::chrono::seconds(5)) {
    status = StatusOf(served.port(), "/state");
    if (status == "HTTP/1.1 200 OK") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status, "HTTP/1.1 200 OK");
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
  EXPECT_LE(served.view().Figures().webClients, 16u);
}

TEST(WebServerLimitsTest, AClientBeyondTheLimitIsRefusedAtOnce) {
  ServedView served(Quick(2));
  RawClient first(served.port());
  RawClient second(served.port());
  first.Send("GET / HTTP/1.1\r\n");
  second.Send("GET / HTTP/1.1\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Clock::time_point asked = Clock::now();
  EXPECT_EQ(StatusOf(served.port(), "/state", 900), "HTTP/1.1 503 Service Unavailable");
  EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(500));
}

MatchEnded LongMatchEnd() {
  MatchEnded record;
  std::snprintf(record.area, sizeof record.area, "%s", std::string(400, 'x').c_str());
  return record;
}

TEST(WebServerLimitsTest, AStreamReaderThatNeverReadsIsDroppedAndThePresenterNeverWaits) {
  ServedView served(Quick());
  LiveView& view = served.view();
  RawClient stalled(served.port(), 4096);
  ASSERT_TRUE(stalled.Send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Some 20 MB of events over a second or two, far beyond what the two sockets' buffers hold: handing them
  // over never waits for the client (a wait would hold this test until ctest ends it).
  const MatchEnded record = LongMatchEnd();
  for (int i = 0; i < 20000; ++i) {
    view.On(Record(record));
    if (i % 200 == 199) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const Clock::time_point published = Clock::now();
  while (view.Figures().streamsDropped == 0 && Clock::now() - published < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(view.Figures().streamsDropped, 1u);
  EXPECT_EQ(StatusOf(served.port(), "/state"), "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace vantor
