// A live view with a web server on this machine's loopback, as the server tests start it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "serve/live_view.h"
#include "serve/web_server.h"

namespace vantor::test {

// The view and its server on 127.0.0.1, a port the system chooses.
class ServedView {
 public:
  explicit ServedView(WebServerSettings settings = {}, LiveViewSettings view = {}) : view_(view) {
    std::string why;
    settings.address = *ParseServeAddress("127.0.0.1:0", &why);
    server_ = std::make_unique<WebServer>(view_, std::move(settings));
    started_ = server_->Start(&why);
    EXPECT_TRUE(started_) << why;
  }

  LiveView& view() { return view_; }
  WebServer& server() { return *server_; }
  uint16_t port() const { return server_->Port(); }
  bool started() const { return started_; }

 private:
  LiveView view_;
  std::unique_ptr<WebServer> server_;
  bool started_ = false;
};

}  // namespace vantor::test
