// --serve: a small read-only web server inside the monitor for the live page, its stream and /metrics.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "serve/access_token.h"
#include "serve/serve_address.h"

namespace vantor {

class LiveView;

struct WebServerSettings {
  ServeAddress address;
  std::optional<AccessToken> token;  // asked of every request when set (any address but loopback)
  size_t maxClients = 16;            // connections served at once; more are refused at once
  int requestLimitMs = 5000;         // the whole request head must arrive within this
  int writeLimitMs = 5000;           // a client that takes none of a response for this long is dropped
};

// The head of a request may hold at most this many bytes (its line and headers).
inline constexpr size_t kRequestHeadLimit = 8 * 1024;

// Serves the fixed routes: / (the page), /overlay, /app.js, /style.css, /icon.svg, /state, /events (Server-Sent
// Events), /metrics. GET and HEAD only. Runs on threads of its own and reads the live view under its short
// locks; the monitor never waits for it or its clients.
class WebServer {
 public:
  WebServer(LiveView& view, WebServerSettings settings);
  ~WebServer();  // stops
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds and starts serving; false with *why (the port taken, no such address here).
  bool Start(std::string* why);
  // The port it listens on (the system's choice for port 0).
  uint16_t Port() const;
  // The token a visit from elsewhere shows; empty on a loopback address.
  std::string TokenText() const;
  // Ends every stream and connection and the threads.
  void Stop();

 private:
  class Threads;
  std::unique_ptr<Threads> threads_;
};

}  // namespace vantor
