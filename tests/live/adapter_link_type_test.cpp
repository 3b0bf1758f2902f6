// The link types libpcap reports for live adapters: those of `-i any` and of tunnels are captured on.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <string>

#include "capture/capture.h"
#include "support/netns.h"

namespace vantor::test {
namespace {

// The link type libpcap reports for an adapter of the namespace; -1 when it cannot be opened.
int AdapterLinkType(const std::string& ns, const std::string& adapter) {
  return RunInNamespace(ns, [&adapter] {
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_t* capture = pcap_open_live(adapter.c_str(), 256, 0, 10, errbuf);
    if (capture == nullptr) return -1;
    const int linkType = pcap_datalink(capture);
    pcap_close(capture);
    return linkType;
  });
}

// What libpcap reports live: Linux cooked for `any`, DLT_RAW for a tunnel, Ethernet for the veth pair.
TEST(AdapterLinkTypeTest, AnyTunnelsAndEthernetAreCapturedOn) {
  VANTOR_SKIP_UNLESS_ROOT();
  TestNetwork net;
  ASSERT_TRUE(net.ok()) << net.LastError();
  ASSERT_TRUE(net.AddStandardLink()) << net.LastError();
  ASSERT_TRUE(net.Ip(net.MonitorNamespace(), {"tuntap", "add", "dev", "tun0", "mode", "tun"}));
  ASSERT_TRUE(net.Ip(net.MonitorNamespace(), {"link", "set", "tun0", "up"}));
  const struct {
    const char* adapter;
    int linkType;
  } cases[] = {{"any", kLinkLinuxSll}, {"tun0", kLinkRawIp}, {"mon0", kLinkEthernet}};
  for (const auto& c : cases) {
    EXPECT_EQ(AdapterLinkType(net.MonitorNamespace(), c.adapter), c.linkType) << c.adapter;
    EXPECT_TRUE(CapturesOnLinkType(c.linkType)) << c.adapter;
  }
  EXPECT_FALSE(CapturesOnLinkType(kLinkNull));
}

}  // namespace
}  // namespace vantor::test
