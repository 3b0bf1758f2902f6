// Full reset of the match session for tests.
#include "support/session_reset.h"

#include "location/location_cache.h"
#include "match/match_session.h"
#include "probe/scan_gate.h"
#include "speedtest/speed_report.h"
#include "speedtest/speed_servers.h"

namespace vantor::test {

void ResetMatchSession() {
  MatchInit(0);
  g_nLocalPort = 0;
  g_sAreaName.Clear();
  g_preTV.Set(0, 0);
  g_curTV.Set(0, 0);
  g_bInputMode = 0;
  g_nNetCardType = 1;
  g_bScanServer = 1;
  g_bReplay = 0;
  bScanInProgress = 0;
  // A scan thread of an earlier test gives its slot back; no test inherits another's scanned servers.
  ServerScanGate().WaitUntilIdle();
  ServerScanGate().ForgetServers();
  RecentLocations().Clear();  // an earlier test's or input's location texts must not answer for this one
  ClearLocalAddresses();
}

void ResetSpeedSurvey() {
  RestoreBuiltinSpeedServers();
  InitTool();
  InitSpeedServer();
  g_tvLastSpeedTest.Set(0, 0);
  g_bFirstSpeedTest = 0;
}

}  // namespace vantor::test
