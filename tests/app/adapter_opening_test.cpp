// Opening an adapter that refuses promiscuous mode, as Npcap answers for many Realtek, Killer and Wi-Fi
// adapters on Windows 11: it is opened again without it, and only that refusal is retried.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"

namespace vantor {
namespace {

// The answers the fake adapter gives: one activation answer per try, and what each try asked.
struct FakeAdapter {
  std::vector<std::pair<int, std::string>> answers;
  std::vector<int> promiscuousAsked;
  size_t tries = 0;
};
FakeAdapter* adapter = nullptr;

pcap_t* FakeCreate(const char*, char*) { return pcap_open_dead(DLT_EN10MB, 65536); }
int FakeSetPromiscuous(pcap_t*, int on) {
  adapter->promiscuousAsked.push_back(on);
  return 0;
}
int FakeActivate(pcap_t* handle) {
  const auto& [status, text] = adapter->answers.at(adapter->tries++);
  std::snprintf(pcap_geterr(handle), PCAP_ERRBUF_SIZE, "%s", text.c_str());
  return status;
}

TEST(AdapterOpeningTest, AnAdapterRefusingPromiscuousModeIsOpenedWithoutIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> answers;
    bool opens;
    std::vector<int> promiscuousAsked;
  };
  const std::string npcapRefusal = "failed to set hardware filter to promiscuous mode: A device attached to the "
                                   "system is not functioning.  (31)";
  const Case cases[] = {
      {"takes promiscuous mode", {{0, ""}}, true, {1}},
      {"Npcap's refusal", {{PCAP_ERROR, npcapRefusal}, {0, ""}}, true, {1, 0}},
      {"libpcap's own refusal", {{PCAP_ERROR_PROMISC_PERM_DENIED, "no promiscuous mode"}, {0, ""}}, true, {1, 0}},
      {"refused both ways", {{PCAP_ERROR, npcapRefusal}, {PCAP_ERROR, "still broken"}}, false, {1, 0}},
      {"another failure", {{PCAP_ERROR_NO_SUCH_DEVICE, "no such device"}}, false, {1}},
      {"no permission", {{PCAP_ERROR_PERM_DENIED, "permission denied"}}, false, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAdapter fake{c.answers, {}, 0};
    adapter = &fake;
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    int status = 1;
    bool promiscuous = true;
    const AdapterOpening calls{FakeCreate, FakeSetPromiscuous, FakeActivate};
    pcap_t* handle = OpenAdapterWith(calls, "Ethernet", errbuf, &status, &promiscuous);
    EXPECT_EQ(handle != nullptr, c.opens);
    EXPECT_EQ(fake.promiscuousAsked, c.promiscuousAsked);
    if (handle != nullptr) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(promiscuous, c.promiscuousAsked.back() == 1);
      pcap_close(handle);
    } else {
      // The last answer is the one the player hears.
      EXPECT_EQ(status, c.answers.back().first);
      EXPECT_EQ(errbuf, c.answers.back().second);
    }
    adapter = nullptr;
  }
}

}  // namespace
}  // namespace vantor
