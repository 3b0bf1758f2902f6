// The system's socket and address declarations (sockaddr, in_addr, AF_INET, inet_pton, getnameinfo):
// the POSIX headers, or Winsock's on Windows.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif
