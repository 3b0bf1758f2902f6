// Starts --serve's server and tells the player where the page is.
#include "app/live_page.h"

#include "console/console_helpers.h"
#include "platform/console_out.h"
#include "serve/live_view.h"
#include "serve/qr_text.h"
#include "serve/serve_address.h"

namespace vantor {

std::unique_ptr<WebServer> StartLivePage(const CommandLine& line, LiveView& view,
                                         const std::vector<std::string>& machineAddresses) {
  std::string why;
  const std::optional<ServeAddress> address = ParseServeAddress(line.serve, &why);
  if (!address) {
    console::PrintErr("--serve %s: %s\n", line.serve.c_str(), why.c_str());
    return nullptr;
  }
  WebServerSettings settings;
  settings.address = *address;
  settings.maxClients = static_cast<size_t>(line.serveClients);
  // Only this machine reaches a loopback address: anywhere else, nobody reads the page without the token.
  // A token file asks for it on loopback too (a machine with other users on it).
  const bool tokenAsked = !address->loopback || !line.serveTokenFile.empty();
  if (tokenAsked) {
    settings.token = line.serveTokenFile.empty() ? AccessToken::Fresh() : AccessToken::Kept(line.serveTokenFile, &why);
    if (!settings.token) {
      if (line.serveTokenFile.empty()) why = "the system's random source cannot be read";
      console::PrintErr("Unable to make the live page's token%s%s: %s\n", line.serveTokenFile.empty() ? "" : " in ",
                        line.serveTokenFile.c_str(), why.c_str());
      return nullptr;
    }
  }
  auto server = std::make_unique<WebServer>(view, std::move(settings));
  if (!server->Start(&why)) {
    console::PrintErr("Unable to serve the live page on %s: %s\n", line.serve.c_str(), why.c_str());
    return nullptr;
  }
  const uint16_t port = server->Port();
  std::vector<std::string> hosts;
  if (address->everyAddress && !address->endpoint.ipv6) hosts = machineAddresses;
  if (hosts.empty())
    hosts.push_back(address->everyAddress ? (address->endpoint.ipv6 ? "[::1]" : "127.0.0.1") : address->host);
  const char* heading = SystemSpeaksChinese() ? "\n实时网页：" : "\nLive page: ";
  for (const std::string& host : hosts) {
    std::string url = PageUrl(host, port);
    if (tokenAsked) url += "?token=" + server->TokenText();
    console::Print("%s%s", heading, url.c_str());
  }
  console::Print("\n");
  if (!address->loopback) {
    std::string url = PageUrl(hosts.front(), port) + "?token=" + server->TokenText();
    console::Print("%s", QrCodeText(url).c_str());
  }
  return server;
}

}  // namespace vantor
