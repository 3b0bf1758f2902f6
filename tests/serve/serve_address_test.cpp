// --serve's address: the forms a player types, what other devices can reach, and what is refused.
#include "serve/serve_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

TEST(ServeAddressTest, TheFormsAPlayerTypesBindWhereTheySay) {
  struct Case {
    std::string text;
    std::string host;
    uint16_t port;
    bool ipv6;
    bool loopback;
    bool everyAddress;
  };
  const std::vector<Case> cases = {
      {"8765", "127.0.0.1", 8765, false, true, false},
      {"127.0.0.1:8765", "127.0.0.1", 8765, false, true, false},
      {"127.5.6.7:80", "127.5.6.7", 80, false, true, false},
      {"0.0.0.0:8765", "0.0.0.0", 8765, false, false, true},
      {"192.168.1.20:8765", "192.168.1.20", 8765, false, false, false},
      {"[::1]:8765", "[::1]", 8765, true, true, false},
      {"[::]:9000", "[::]", 9000, true, false, true},
      {"[2001:db8::7]:1", "[2001:db8::7]", 1, true, false, false},
      {"0", "127.0.0.1", 0, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    const std::optional<ServeAddress> address = ParseServeAddress(c.text, &why);
    ASSERT_TRUE(address) << why;
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->endpoint.port, c.port);
    EXPECT_EQ(address->endpoint.ipv6, c.ipv6);
    EXPECT_EQ(address->loopback, c.loopback);
    EXPECT_EQ(address->everyAddress, c.everyAddress);
  }
  EXPECT_EQ(PageUrl("[::1]", 8765), "http://[::1]:8765/");
}

TEST(ServeAddressTest, NamesBadPortsAndUnbracketedIPv6AreRefusedWithTheReason) {
  for (const std::string text : {"", "localhost:8765", "example.org:80", "8765x", "65536", "-1", "1.2.3.4:", "::1:8765",
                                 "[::1]8765", "[::1", "1.2.3.4:99999", "999.1.1.1:80"}) {
    SCOPED_TRACE(text);
    std::string why;
    EXPECT_FALSE(ParseServeAddress(text, &why));
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace vantor
