// The web server: cpp-httplib reads each request and writes its response; the connections come from a
// listening socket of the monitor's own, so that their number, the time and size of a request's head and
// the wait for a slow reader are bounded as the monitor needs.
#include "serve/web_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/tcp_listener.h"
#include "platform/terminal.h"
#include "presentation/html_charts.h"
#include "presentation/page_style.h"
#include "serve/live_view.h"
#include "serve/metrics_text.h"
#include "serve/page_assets.h"

#if defined(__SANITIZE_THREAD__)
// Debian's cpp-httplib is a shared library built without ThreadSanitizer: the checker sees the copies and
// comparisons it makes through the C library, but not the ordering its own code gives them, and reports
// races between the connections' threads inside it. Races in our own code are still reported.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
#endif

namespace vantor {
namespace {

using Clock = std::chrono::steady_clock;
using httplib::Request;
using httplib::Response;

constexpr char kTokenCookie[] = "vantor_token";
// How long a stream waits for an event before it looks again for a stop, and when it sends a comment
// that keeps idle connections (and the page's watch of them) alive.
constexpr int kStreamWaitMs = 500;
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);
constexpr size_t kEventsPerWrite = 256;
constexpr auto kGatherEvents = std::chrono::milliseconds(100);
// A client that does not read holds at most this much in the system's buffer, beside the ring.
constexpr int kSendBufferBytes = 64 * 1024;
// The page, its script and style and the overlay: the routes a visit with the token may be sent back to.
constexpr const char* kPagePaths[] = {"/", "/overlay"};

// One accepted connection as the library reads and writes it: the request's head must arrive whole within
// its time and size, and a write that finds no room for writeLimitMs fails.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(platform::TcpConnection& connection, const WebServerSettings& settings)
      : connection_(connection),
        settings_(settings),
        deadline_(Clock::now() + std::chrono::milliseconds(settings.requestLimitMs)) {
    connection_.Peer(&peer_, &peerPort_);
    connection_.Local(&local_, &localPort_);
  }

  // The head has been read: the request's own limits end.
  void HeadRead() { headRead_ = true; }
  // Whether the last write failed because the client took nothing for writeLimitMs.
  bool WriteTimedOut() const { return writeTimedOut_; }

  bool is_readable() const override { return at_ < have_ || connection_.Readable(WaitMs()); }
  bool is_writable() const override { return !writeFailed_; }

  ssize_t read(char* into, size_t size) override {
    if (at_ == have_) {
      const int wait = WaitMs();
      if (wait <= 0) return -1;
      const long got = connection_.Receive(buffer_, sizeof buffer_, wait);
      if (got <= 0) return got;
      at_ = 0;
      have_ = static_cast<size_t>(got);
    }
    const size_t n = std::min(size, have_ - at_);
    if (!headRead_) {
      if (headBytes_ + n > kRequestHeadLimit) return -1;
      headBytes_ += n;
    }
    std::memcpy(into, buffer_ + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* bytes, size_t size) override {
    if (writeFailed_) return -1;
    const Clock::time_point started = Clock::now();
    if (!connection_.SendAll(bytes, size, settings_.writeLimitMs)) {
      writeFailed_ = true;
      writeTimedOut_ = Clock::now() - started >= std::chrono::milliseconds(settings_.writeLimitMs);
      return -1;
    }
    return static_cast<ssize_t>(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = peer_;
    port = peerPort_;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = local_;
    port = localPort_;
  }
  // The library refuses a descriptor beyond select's reach (1023); this stream never selects on it (its
  // waits poll), and a port scan's thousands of sockets must not make a page visit fail.
  socket_t socket() const override { return 0; }

 private:
  // Before the head is in: what is left of its time; after: a client's usual read time.
  int WaitMs() const {
    if (headRead_) return settings_.writeLimitMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
  }

  platform::TcpConnection& connection_;
  const WebServerSettings& settings_;
  const Clock::time_point deadline_;
  std::string peer_;
  int peerPort_ = 0;
  std::string local_;
  int localPort_ = 0;
  char buffer_[4096];
  size_t at_ = 0;
  size_t have_ = 0;
  size_t headBytes_ = 0;
  bool headRead_ = false;
  bool writeFailed_ = false;
  bool writeTimedOut_ = false;
};

// The stream of the connection this thread serves, for the event stream's handler.
thread_local ConnectionStream* servedStream = nullptr;

// The value of one cookie in a Cookie header; empty when it is not there.
std::string CookieValue(const std::string& header, const std::string& name) {
  size_t at = 0;
  while (at < header.size()) {
    const size_t end = std::min(header.find(';', at), header.size());
    size_t from = at;
    while (from < end && header[from] == ' ') ++from;
    const std::string pair = header.substr(from, end - from);
    if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return "";
}

uint64_t NumberOr(const std::string& text, uint64_t otherwise) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return otherwise;
  return std::stoull(text);
}

// The routes and their handlers. The connections are the monitor's: only process_request of the library
// is used, one request per connection.
class Routes : public httplib::Server {
 public:
  Routes(LiveView& view, const WebServerSettings& settings, std::stop_token stop)
      : view_(view), settings_(settings), stop_(std::move(stop)) {
    set_default_headers(
        {{"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
         {"X-Content-Type-Options", "nosniff"},
         {"Referrer-Policy", "no-referrer"},
         {"Cache-Control", "no-store"}});
    set_pre_routing_handler([this](const Request& request, Response& response) { return Admit(request, response); });
    const bool chinese = view_.Chinese();
    Get("/", [chinese](const Request&, Response& response) {
      response.set_content(PageHtml(kLivePageHtml, chinese), "text/html; charset=utf-8");
    });
    Get("/overlay", [chinese](const Request&, Response& response) {
      response.set_content(PageHtml(kOverlayHtml, chinese), "text/html; charset=utf-8");
    });
    Get("/app.js", [](const Request&, Response& response) {
      response.set_content(kLivePageScript, "text/javascript; charset=utf-8");
    });
    Get("/style.css", [](const Request&, Response& response) {
      response.set_content(std::string(kPageStyle) + html::BandStyle() + kLivePageStyle, "text/css; charset=utf-8");
    });
    Get("/icon.svg", [](const Request&, Response& response) { response.set_content(kPageIcon, "image/svg+xml"); });
    Get("/state", [this](const Request&, Response& response) {
      response.set_content(view_.StateJson(), "application/json; charset=utf-8");
    });
    Get("/metrics", [this](const Request&, Response& response) {
      response.set_content(MetricsText(view_.Figures()), kMetricsContentType);
    });
    Get("/events", [this](const Request& request, Response& response) { Stream(request, response); });
  }

  void Serve(ConnectionStream& stream) {
    bool closed = false;
    servedStream = &stream;
    process_request(stream, true, closed, [&stream](Request&) { stream.HeadRead(); });
    servedStream = nullptr;
  }

  // The library's streams end once its listening socket is gone: it is the monitor's one while it serves.
  void Listening(intptr_t handle) { svr_sock_ = static_cast<socket_t>(handle); }
  void Stopping() { svr_sock_ = INVALID_SOCKET; }

 private:
  static std::string PageHtml(const char* page, bool chinese) {
    std::string html = page;
    if (chinese) {
      const size_t at = html.find("lang=\"en\"");
      if (at != std::string::npos) html.replace(at, 9, "lang=\"zh-CN\"");
    }
    return html;
  }

  // GET and HEAD only; from anywhere but this machine only with the token: shown once in the URL, which
  // sets the cookie and sends the browser on without it, then as the cookie (or, for Prometheus and
  // scripts, as a bearer token).
  HandlerResponse Admit(const Request& request, Response& response) {
    if (request.method != "GET" && request.method != "HEAD") {
      response.status = 405;
      response.set_header("Allow", "GET, HEAD");
      return HandlerResponse::Handled;
    }
    if (!settings_.token) return HandlerResponse::Unhandled;
    const AccessToken& token = *settings_.token;
    if (request.has_param("token")) {
      if (!token.Matches(request.get_param_value("token"))) return Refuse(response);
      std::string back = "/";
      for (const char* path : kPagePaths)
        if (request.path == path) back = path;
      response.status = 303;
      response.set_header("Location", back);
      response.set_header("Set-Cookie",
                          std::string(kTokenCookie) + "=" + token.Text() + "; HttpOnly; SameSite=Strict; Path=/");
      return HandlerResponse::Handled;
    }
    if (token.Matches(CookieValue(request.get_header_value("Cookie"), kTokenCookie))) return HandlerResponse::Unhandled;
    const std::string authorization = request.get_header_value("Authorization");
    if (authorization.compare(0, 7, "Bearer ") == 0 && token.Matches(authorization.substr(7)))
      return HandlerResponse::Unhandled;
    return Refuse(response);
  }

  static HandlerResponse Refuse(Response& response) {
    response.status = 401;
    response.set_header("WWW-Authenticate", "Bearer realm=\"VantorOpponent\"");
    return HandlerResponse::Handled;
  }

  // /events: every event after the client's last (Last-Event-ID on a reconnect, ?after= on the first
  // visit, else from now), each with its id; "reset" when the client is further behind than the ring
  // reaches, so that it starts again from /state.
  void Stream(const Request& request, Response& response) {
    struct Cursor {
      uint64_t after = 0;
      bool started = false;
      Clock::time_point lastWrite = Clock::now();
    };
    auto cursor = std::make_shared<Cursor>();
    cursor->after = NumberOr(request.get_header_value("Last-Event-ID"),
                             NumberOr(request.get_param_value("after"), view_.LastEventId()));
    response.set_header("X-Accel-Buffering", "no");
    response.set_chunked_content_provider("text/event-stream", [this, cursor](size_t, httplib::DataSink& sink) {
      std::string text;
      if (!cursor->started) {
        text = "retry: 2000\n\n";  // a dropped connection is taken up again after 2 s
        cursor->started = true;
      } else if (view_.WaitForEventAfter(cursor->after, kStreamWaitMs, stop_)) {
        // Events come in bursts (a flood's loss reports, a match's end): a moment's gathering sends a burst
        // in one write instead of one each, well within the page's second.
        std::this_thread::sleep_for(kGatherEvents);
      }
      if (stop_.stop_requested()) return false;
      bool gap = false;
      for (const NumberedEvent& event : view_.EventsAfter(cursor->after, kEventsPerWrite, &gap)) {
        text += "id: " + std::to_string(event.id) + "\ndata: " + event.line + "\n\n";
        cursor->after = event.id;
      }
      if (gap) {
        text += "event: reset\ndata: {}\n\n";
        cursor->after = view_.LastEventId();
      }
      // An event, not a comment: the page's watch of a quiet stream sees it.
      if (text.empty() && Clock::now() - cursor->lastWrite >= kKeepAliveEvery) text = "event: alive\ndata: {}\n\n";
      if (text.empty()) return true;
      if (!sink.write(text.data(), text.size())) {
        if (servedStream != nullptr && servedStream->WriteTimedOut()) view_.CountDroppedStream();
        return false;
      }
      cursor->lastWrite = Clock::now();
      return true;
    });
  }

  LiveView& view_;
  const WebServerSettings& settings_;
  const std::stop_token stop_;
};

constexpr char kNoRoom[] =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nRetry-After: 1\r\nConnection: close\r\n\r\n";

}  // namespace

class WebServer::Threads {
 public:
  Threads(LiveView& view, WebServerSettings settings)
      : view_(view), settings_(std::move(settings)), routes_(view, settings_, stop_.get_token()) {}
  ~Threads() { Stop(); }

  bool Start(std::string* why) {
    int error = 0;
    if (!listener_.Listen(settings_.address.endpoint, &error)) {
      *why = std::strerror(error);
      return false;
    }
    routes_.Listening(listener_.Handle());
    // The threads leave the termination signals to the main thread, which ends the program in order.
    platform::BlockTerminationSignals();
    threads_.emplace_back([this] { Accept(); });
    for (size_t i = 0; i < settings_.maxClients; ++i) threads_.emplace_back([this] { Work(); });
    platform::UnblockTerminationSignals();
    return true;
  }

  uint16_t Port() const { return listener_.Port(); }
  std::string TokenText() const { return settings_.token ? settings_.token->Text() : ""; }

  void Stop() {
    if (threads_.empty()) return;
    stop_.request_stop();
    routes_.Stopping();
    view_.WakeWaiters();
    {
      std::lock_guard<std::mutex> lock(lock_);
      for (platform::TcpConnection* connection : serving_) connection->ShutDown();
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    listener_.Close();
  }

 private:
  void Accept() {
    while (!stop_.stop_requested()) {
      platform::TcpConnection connection = listener_.Accept(200);
      if (!connection.IsOpen()) continue;
      connection.LimitSendBuffer(kSendBufferBytes);
      std::unique_lock<std::mutex> lock(lock_);
      if (serving_.size() + waiting_.size() >= settings_.maxClients) {
        lock.unlock();
        connection.SendWithoutWaiting(kNoRoom, sizeof kNoRoom - 1);
        continue;  // closed here
      }
      waiting_.push_back(std::move(connection));
      lock.unlock();
      ready_.notify_one();
    }
  }

  void Work() {
    for (;;) {
      platform::TcpConnection connection;
      {
        std::unique_lock<std::mutex> lock(lock_);
        ready_.wait(lock, [this] { return !waiting_.empty() || stop_.stop_requested(); });
        if (stop_.stop_requested()) return;
        connection = std::move(waiting_.front());
        waiting_.pop_front();
        serving_.push_back(&connection);
      }
      view_.CountClient(1);
      {
        ConnectionStream stream(connection, settings_);
        routes_.Serve(stream);
      }
      view_.CountClient(-1);
      std::lock_guard<std::mutex> lock(lock_);
      serving_.erase(std::find(serving_.begin(), serving_.end(), &connection));
    }
  }

  LiveView& view_;
  const WebServerSettings settings_;
  std::stop_source stop_;
  Routes routes_;
  platform::TcpListener listener_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<platform::TcpConnection> waiting_;
  std::vector<platform::TcpConnection*> serving_;
  std::vector<std::thread> threads_;
};

WebServer::WebServer(LiveView& view, WebServerSettings settings)
    : threads_(std::make_unique<Threads>(view, std::move(settings))) {}

WebServer::~WebServer() = default;

bool WebServer::Start(std::string* why) { return threads_->Start(why); }
uint16_t WebServer::Port() const { return threads_->Port(); }
std::string WebServer::TokenText() const { return threads_->TokenText(); }
void WebServer::Stop() { threads_->Stop(); }

}  // namespace vantor
