// Npcap restricted to administrators refuses a player who said no to its UAC prompt as "No such device":
// the start still tells how to get the rights.
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <windows.h>

#include "platform/capture_rights.h"

namespace vantor::platform {
namespace {

struct RefusalCase {
  int status;
  bool forAdministratorsOnly;
  bool elevated;
  bool refusedForRights;
};

TEST(CaptureRightsTest, NoSuchDeviceIsNpcapsRefusalOnlyWhenItAdmitsAdministratorsAlone) {
  const RefusalCase cases[] = {
      {PCAP_ERROR_PERM_DENIED, false, false, true},
      {PCAP_ERROR_PERM_DENIED, true, true, true},
      // The refused UAC prompt of Npcap's issue 587.
      {PCAP_ERROR_NO_SUCH_DEVICE, true, false, true},
      // Elevated, Npcap would have let the process in: the adapter is gone indeed.
      {PCAP_ERROR_NO_SUCH_DEVICE, true, true, false},
      {PCAP_ERROR_NO_SUCH_DEVICE, false, false, false},
      {PCAP_ERROR, true, false, false},
      {PCAP_ERROR_PROMISC_PERM_DENIED, true, false, false},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.status << " " << c.forAdministratorsOnly << " " << c.elevated);
    EXPECT_EQ(RefusedForCaptureRights(c.status, c.forAdministratorsOnly, c.elevated), c.refusedForRights);
  }
}

// Npcap's installer keeps its choice in its service's parameters; wine's registry takes the value as a
// PC with Npcap would hold it.
TEST(CaptureRightsTest, TheAdministratorsOnlySettingIsReadFromNpcapsParameters) {
  constexpr wchar_t kParameters[] = L"SYSTEM\\CurrentControlSet\\Services\\npcap\\Parameters";
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kParameters, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, &key,
                      &disposition) != ERROR_SUCCESS)
    GTEST_SKIP() << "Npcap's parameters cannot be written by this user";
  DWORD before = 0;
  DWORD size = sizeof before;
  const bool hadValue = RegQueryValueExW(key, L"AdminOnly", nullptr, nullptr, reinterpret_cast<BYTE*>(&before), &size) ==
                        ERROR_SUCCESS;
  for (const DWORD value : {DWORD{1}, DWORD{0}}) {
    ASSERT_EQ(RegSetValueExW(key, L"AdminOnly", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    EXPECT_EQ(NpcapForAdministratorsOnly(), value != 0);
  }
  RegDeleteValueW(key, L"AdminOnly");
  EXPECT_FALSE(NpcapForAdministratorsOnly());
  if (hadValue) RegSetValueExW(key, L"AdminOnly", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before), sizeof before);
  RegCloseKey(key);
  if (disposition == REG_CREATED_NEW_KEY) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kParameters);
}

}  // namespace
}  // namespace vantor::platform
