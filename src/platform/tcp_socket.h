// TCP connections to numeric addresses, started without waiting and waited on many at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor::platform {

// Where a connection goes: an IPv4 address (the first 4 bytes) or an IPv6 address (16 bytes), both in
// network order, and a port.
struct TcpEndpoint {
  bool ipv6 = false;
  unsigned char address[16] = {};
  uint16_t port = 0;
};

// How a connect without waiting began.
enum class ConnectStart {
  kConnected,  // established at once
  kPending,    // under way: a wait tells how it ends
  kFailed,     // failed at once; its error is consumed, so a wait would no longer show it
};

// Which transfer a socket time-out bounds.
enum class TransferTimeout { kReceive, kSend };

// One TCP socket of this process, closed when the object goes. Programs the monitor starts never get it.
class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket() { Close(); }
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Opens a socket for IPv6 or IPv4, blocking or not; false, with the system's error in *error, when it
  // cannot be made. A socket already open is closed first.
  bool Open(bool ipv6, bool nonBlocking, int* error);
  bool IsOpen() const { return handle_ != kNone; }
  void Close();

  // Bounds a blocking receive or send; 0, or the system's error.
  int SetTimeoutMs(TransferTimeout which, int ms);

  // Connects return at once from now on.
  void MakeNonBlocking();

  // Starts a connection to a numeric endpoint of the socket's family.
  ConnectStart StartConnect(const TcpEndpoint& to);

 private:
  friend int WaitForConnections(TcpSocket* sockets, bool* established, size_t count, int timeoutMs);

  static constexpr intptr_t kNone = -1;  // a closed descriptor, and INVALID_SOCKET too
  intptr_t handle_ = kNone;
};

// Waits up to timeoutMs (0: looks once) until one of the open sockets among sockets[0..count) has its
// pending connect settled, then sets established[i] for each socket whose connection was made. A connect
// that was refused or still runs is not established: a port counts as open only on a real connection.
// Closed sockets are left out. Returns how many are established, or -1 when the wait itself failed.
// There is no limit on count but memory.
int WaitForConnections(TcpSocket* sockets, bool* established, size_t count, int timeoutMs);

// Reads a numeric IPv4 text (no name is ever looked up) into 4 bytes in network order; 0, or the
// lookup service's error for a text that is no IPv4 address.
int ResolveNumericIPv4(const char* text, unsigned char* address);

}  // namespace vantor::platform
