// Collects everything the console writer prints while a test runs.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/console_out.h"

namespace vantor::test {

class CapturedOutput : public console::OutputSink {
 public:
  CapturedOutput() { console::SetOutputSink(this); }
  ~CapturedOutput() override { console::SetOutputSink(nullptr); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  void Write(console::Stream stream, std::string_view text) override {
    std::lock_guard<std::mutex> lock(lock_);
    (stream == console::Stream::Out ? out_ : err_).append(text);
  }
  std::string Out() const {
    std::lock_guard<std::mutex> lock(lock_);
    return out_;
  }
  std::string Err() const {
    std::lock_guard<std::mutex> lock(lock_);
    return err_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    out_.clear();
    err_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::string out_;
  std::string err_;
};

}  // namespace vantor::test
