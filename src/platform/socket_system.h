// The system's socket headers and the little they spell differently, for this folder's socket files only.
#pragma once

#if defined(_WIN32)
#include "platform/windows_api.h"
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "platform/tcp_socket.h"

namespace vantor::platform::sockets {

#if defined(_WIN32)
using AddressLength = int;
using NativeSocket = SOCKET;
#else
using AddressLength = socklen_t;
using NativeSocket = int;
#endif

// The system's socket of a handle kept as a number.
inline NativeSocket Native(intptr_t handle) { return static_cast<NativeSocket>(handle); }

// Starts the system's socket service the first time it is asked; 0, or the error that kept it from
// starting. Nothing needs starting on POSIX.
int StartService();

// The socket address of an endpoint, and its length.
AddressLength FillAddress(const TcpEndpoint& endpoint, sockaddr_storage* storage);

}  // namespace vantor::platform::sockets
