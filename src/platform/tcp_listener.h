// A listening TCP socket and the connections it accepts, every wait on them bounded in time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/tcp_socket.h"

namespace vantor::platform {

// One accepted connection, closed when the object goes. Programs the monitor starts never get it.
class TcpConnection {
 public:
  TcpConnection() = default;
  explicit TcpConnection(intptr_t handle) : handle_(handle) {}
  ~TcpConnection() { Close(); }
  TcpConnection(TcpConnection&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  bool IsOpen() const { return handle_ != kNone; }
  void Close();

  // Waits at most timeoutMs for bytes, then takes up to size of them: how many (> 0), 0 at the end of the
  // peer's sending, -1 when the wait ran out or the connection failed.
  long Receive(char* into, size_t size, int timeoutMs);
  // Whether bytes (or the end) can be received now, after a wait of at most timeoutMs.
  bool Readable(int timeoutMs);
  // Sends every byte, each wait for room in the system's buffer at most timeoutMs: false when one ran out
  // (a peer that does not read) or the connection failed. Never raises SIGPIPE.
  bool SendAll(const char* bytes, size_t size, int timeoutMs);
  // Sends what the system's buffer takes at once, without waiting: for a short refusal to a peer the
  // server has no room for.
  void SendWithoutWaiting(const char* bytes, size_t size);

  // Ends both directions now: a wait on it, on another thread, returns at once. The handle stays open.
  void ShutDown();
  // Keeps at most bytes waiting in the system's send buffer, so that a peer that does not read holds
  // little memory.
  void LimitSendBuffer(int bytes);

  // The peer's and the local end's numeric address texts and ports.
  bool Peer(std::string* address, int* port) const;
  bool Local(std::string* address, int* port) const;

  intptr_t Handle() const { return handle_; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
};

// A socket listening on one endpoint (0.0.0.0 or :: for every address), closed when the object goes.
class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener() { Close(); }
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Binds and listens; false with the system's error in *error (in use, no such address, no right).
  bool Listen(const TcpEndpoint& at, int* error);
  void Close();
  // The port it listens on (the one the system chose for port 0).
  uint16_t Port() const;

  // Waits at most timeoutMs for a connection: an open one, or a closed one when none came.
  TcpConnection Accept(int timeoutMs);

  intptr_t Handle() const { return handle_; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;
};

}  // namespace vantor::platform
