// --serve: the live page's server, started once the privileges are given up, and its address told.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "serve/web_server.h"

namespace vantor {

class LiveView;

// Starts serving the view as the command line says (address, token, clients) and prints the page's URL:
// with the token, and a QR code of it, when other devices can reach it. machineAddresses are this
// machine's IPv4 addresses, for the URL of a server on every address. nullptr, with the reason on
// standard error, when it cannot start (the port is taken, the token file is refused).
std::unique_ptr<WebServer> StartLivePage(const CommandLine& line, LiveView& view,
                                         const std::vector<std::string>& machineAddresses);

}  // namespace vantor
