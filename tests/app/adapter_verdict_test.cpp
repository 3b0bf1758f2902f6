// Why an adapter cannot be used is told in the player's language, at the start and by -D.
#include <gtest/gtest.h>

#include "platform/network_headers.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/startup.h"

namespace vantor {
namespace {

// A text of Chinese characters holds bytes above 0x7F; an English one holds none.
bool HasChineseCharacters(const std::string& text) {
  for (const unsigned char c : text)
    if (c >= 0x80) return true;
  return false;
}

TEST(AdapterVerdictTest, EveryReasonReadsInChineseAndInEnglish) {
  for (const AdapterVerdict verdict :
       {AdapterVerdict::kUsable, AdapterVerdict::kNoIPv4, AdapterVerdict::kNoPermission, AdapterVerdict::kCannotOpen,
        AdapterVerdict::kOtherLinkType, AdapterVerdict::kLinkLocal, AdapterVerdict::kTapWindows}) {
    SCOPED_TRACE(static_cast<int>(verdict));
    const std::string english = AdapterVerdictText(verdict, false);
    const std::string chinese = AdapterVerdictText(verdict, true);
    EXPECT_FALSE(english.empty());
    EXPECT_FALSE(HasChineseCharacters(english)) << english;
    EXPECT_TRUE(HasChineseCharacters(chinese)) << chinese;
  }
  // The rights a refused adapter lacks are named in the same language as the reason around them.
  EXPECT_EQ(AdapterVerdictText(AdapterVerdict::kNoPermission, true).find("permission"), std::string::npos);
}

// Adapters as pcap_findalldevs hands them over, made up in the test: each with its addresses, flags and
// description, linked in order.
class AdapterList {
 public:
  struct Spec {
    Spec(std::string adapterName, std::vector<std::string> texts,
         bpf_u_int32 adapterFlags = PCAP_IF_UP | PCAP_IF_RUNNING | PCAP_IF_CONNECTION_STATUS_CONNECTED,
         std::string text = "")
        : name(std::move(adapterName)), addresses(std::move(texts)), flags(adapterFlags), description(std::move(text)) {}
    std::string name;
    std::vector<std::string> addresses;  // IPv4 or IPv6 texts, first listed first
    bpf_u_int32 flags;
    std::string description;  // empty: none
  };

  explicit AdapterList(const std::vector<Spec>& specs) {
    adapters_.resize(specs.size());
    for (size_t i = 0; i < specs.size(); ++i) {
      pcap_if_t& adapter = adapters_[i];
      names_.push_back(specs[i].name);
      descriptions_.push_back(specs[i].description);
      adapter.name = names_.back().data();
      adapter.description = specs[i].description.empty() ? nullptr : descriptions_.back().data();
      adapter.flags = specs[i].flags;
      adapter.next = i + 1 < specs.size() ? &adapters_[i + 1] : nullptr;
      pcap_addr_t** link = &adapter.addresses;
      for (const std::string& text : specs[i].addresses) {
        sockaddr_storage& stored = sockets_.emplace_back();
        std::memset(&stored, 0, sizeof stored);
        auto* v4 = reinterpret_cast<sockaddr_in*>(&stored);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&stored);
        if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
          v4->sin_family = AF_INET;
        } else {
          EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr), 1) << text;
          v6->sin6_family = AF_INET6;
        }
        pcap_addr_t& address = addresses_.emplace_back();
        address = pcap_addr_t{};
        address.addr = reinterpret_cast<sockaddr*>(&stored);
        *link = &address;
        link = &address.next;
      }
    }
  }
  AdapterList(const AdapterList&) = delete;
  AdapterList& operator=(const AdapterList&) = delete;

  const pcap_if_t* First() const { return adapters_.empty() ? nullptr : &adapters_[0]; }
  const pcap_if_t& At(size_t i) const { return adapters_[i]; }

 private:
  std::vector<pcap_if_t> adapters_;
  // Deques: what the adapters point into never moves.
  std::deque<std::string> names_;
  std::deque<std::string> descriptions_;
  std::deque<sockaddr_storage> sockets_;
  std::deque<pcap_addr_t> addresses_;
};

// What each adapter answers to a trial open, by name: its link type and its activation status; one not
// listed cannot even be created. Every name asked is kept.
struct FakeAdapters {
  std::map<std::string, std::pair<int, int>> answers;  // name: link type, activation status
  std::vector<std::string> opened;
};
FakeAdapters* fakes = nullptr;

pcap_t* FakeCreate(const char* name, char* errbuf) {
  fakes->opened.emplace_back(name);
  const auto found = fakes->answers.find(name);
  if (found == fakes->answers.end()) {
    std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s: No such device exists", name);
    return nullptr;
  }
  return pcap_open_dead(found->second.first, 65536);
}
int FakeSetPromiscuous(pcap_t*, int) { return 0; }
int FakeActivate(pcap_t* handle) {
  for (const auto& [name, answer] : fakes->answers)
    if (name == fakes->opened.back()) {
      if (answer.second < 0) std::snprintf(pcap_geterr(handle), PCAP_ERRBUF_SIZE, "refused");
      return answer.second;
    }
  return PCAP_ERROR;
}
const AdapterOpening kFakeOpening{FakeCreate, FakeSetPromiscuous, FakeActivate};

constexpr int kLinuxCookedV2 = 276;

// Start-up by itself takes only an adapter with a usable first IPv4 address; -i also takes one without any
// IPv4 address (a mirrored port's), judged on the rest, but never one whose first IPv4 address is
// link-local, and neither ever opens what cannot carry the traffic.
TEST(AdapterVerdictTest, NamedAdaptersNeedNoIPv4Address) {
  struct Case {
    AdapterList::Spec adapter;
    int linkType;
    int activation;
    AdapterVerdict byItself;
    AdapterVerdict named;
  };
  const Case cases[] = {
      {{"eth0", {"192.168.1.20"}}, DLT_EN10MB, 0, AdapterVerdict::kUsable, AdapterVerdict::kUsable},
      {{"eth1", {}}, DLT_EN10MB, 0, AdapterVerdict::kNoIPv4, AdapterVerdict::kUsable},
      {{"eth2", {"fe80::1"}}, DLT_EN10MB, 0, AdapterVerdict::kNoIPv4, AdapterVerdict::kUsable},
      {{"eth3", {"2001:db8::7", "fe80::7"}}, DLT_EN10MB, 0, AdapterVerdict::kNoIPv4, AdapterVerdict::kUsable},
      {{"any", {}}, kLinuxCookedV2, 0, AdapterVerdict::kNoIPv4, AdapterVerdict::kUsable},
      {{"tun0", {}}, DLT_RAW, 0, AdapterVerdict::kNoIPv4, AdapterVerdict::kUsable},
      {{"eth4", {}}, DLT_NULL, 0, AdapterVerdict::kNoIPv4, AdapterVerdict::kOtherLinkType},
      {{"eth5", {}}, DLT_EN10MB, PCAP_ERROR_PERM_DENIED, AdapterVerdict::kNoIPv4, AdapterVerdict::kNoPermission},
      {{"eth6", {}}, DLT_EN10MB, PCAP_ERROR_NO_SUCH_DEVICE, AdapterVerdict::kNoIPv4, AdapterVerdict::kCannotOpen},
      {{"eth7", {"169.254.3.1", "192.168.1.20"}}, DLT_EN10MB, 0, AdapterVerdict::kLinkLocal, AdapterVerdict::kLinkLocal},
      {{"eth8", {"fe80::1", "169.254.3.1"}}, DLT_EN10MB, 0, AdapterVerdict::kLinkLocal, AdapterVerdict::kLinkLocal},
      {{"tap0", {}, PCAP_IF_UP, "TAP-Windows Adapter V9"}, DLT_EN10MB, 0, AdapterVerdict::kNoIPv4,
       AdapterVerdict::kTapWindows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter.name);
    const AdapterList list({c.adapter});
    for (const AdapterChoice choice : {AdapterChoice::kByItself, AdapterChoice::kNamed}) {
      FakeAdapters fake;
      fake.answers[c.adapter.name] = {c.linkType, c.activation};
      fakes = &fake;
      char errbuf[PCAP_ERRBUF_SIZE] = {};
      const AdapterVerdict verdict = JudgeAdapterWith(kFakeOpening, list.First(), errbuf, choice);
      EXPECT_EQ(verdict, choice == AdapterChoice::kNamed ? c.named : c.byItself)
          << (choice == AdapterChoice::kNamed ? "named" : "by itself");
      // Without an IPv4 address start-up by itself does not even open the adapter to try it.
      if (choice == AdapterChoice::kByItself && verdict == AdapterVerdict::kNoIPv4) {
        EXPECT_TRUE(fake.opened.empty());
      }
      fakes = nullptr;
    }
    EXPECT_EQ(HasIPv4Address(list.First()), c.byItself != AdapterVerdict::kNoIPv4);
  }
}

// -D's lines for the adapters that only -i takes: a network adapter without an IPv4 address that opens on
// a link type the monitor reads, with its description, in either language. Loopback and the capture
// library's pseudo-devices are not even opened to try.
TEST(AdapterVerdictTest, AdaptersOnlyNamedAreListedWithWhyStartUpLeavesThem) {
  constexpr bpf_u_int32 kDisconnected = PCAP_IF_UP | PCAP_IF_CONNECTION_STATUS_DISCONNECTED;
  constexpr bpf_u_int32 kPseudo = PCAP_IF_UP | PCAP_IF_RUNNING | PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE;
  const AdapterList list({
      {"eth0", {"192.168.1.5"}},
      {"eth1", {}},
      {"any", {}, kPseudo, "Pseudo-device that captures on all interfaces"},
      {"lo", {}, PCAP_IF_LOOPBACK | PCAP_IF_UP | PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE},
      {"nflog", {}, PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE, "Linux netfilter log (NFLOG) interface"},
      {"usb0", {"fe80::5"}, kDisconnected, "USB Ethernet"},
      {"gone", {}},
      {"bt0", {}},
      {"eth9", {"169.254.9.9"}},
  });
  FakeAdapters fake;
  fake.answers = {{"eth0", {DLT_EN10MB, 0}},  {"eth1", {DLT_EN10MB, 0}}, {"any", {kLinuxCookedV2, 0}},
                  {"lo", {DLT_EN10MB, 0}},    {"nflog", {239, 0}},       {"usb0", {DLT_EN10MB, 0}},
                  {"bt0", {DLT_NULL, 0}},     {"eth9", {DLT_EN10MB, 0}}};
  fakes = &fake;
  EXPECT_EQ(AdaptersOnlyNamedText(kFakeOpening, list.First(), false),
            "  eth1: no IPv4 address, so never chosen by itself; -i eth1 captures on it (a switch's mirrored port, "
            "say)\n"
            "  usb0 (USB Ethernet): no IPv4 address, so never chosen by itself; -i usb0 captures on it (a switch's "
            "mirrored port, say)\n");
  EXPECT_EQ(fake.opened, (std::vector<std::string>{"eth1", "usb0", "gone", "bt0"}));
  EXPECT_EQ(AdaptersOnlyNamedText(kFakeOpening, list.First(), true),
            "  eth1: 没有IPv4地址，所以不会被自动选择；用 -i eth1 可以在它上面抓包（比如交换机的镜像端口）\n"
            "  usb0 (USB Ethernet): 没有IPv4地址，所以不会被自动选择；用 -i usb0 可以在它上面抓包（比如交换机的镜像端口）\n");
  // With every adapter's IPv4 address in place there is nothing to add to the list.
  const AdapterList plain({{"eth0", {"192.168.1.5"}}, {"lo", {"127.0.0.1"}, PCAP_IF_LOOPBACK}});
  EXPECT_EQ(AdaptersOnlyNamedText(kFakeOpening, plain.First(), false), "");
  fakes = nullptr;
}

}  // namespace
}  // namespace vantor
