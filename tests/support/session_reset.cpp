// Full reset of the match session for tests.
#include "support/session_reset.h"

#include "location/location_cache.h"
#include "location/opponent_locations.h"
#include "net/local_addresses.h"
#include "presentation/console_presenter.h"
#include "presentation/match_log.h"
#include "probe/scan_gate.h"
#include "records/record_sink.h"
#include "speedtest/speed_report.h"
#include "speedtest/speed_servers.h"

namespace vantor::test {

OpponentLocations& TestLocations() {
  static OpponentLocations locations;
  return locations;
}

void UseTestPresenters(RecordOutput& output) {
  output.SetPresenters({&TheMatchLogWriter(), &TheConsolePresenter()}, &TestLocations());
}

void ResetMatchSession() {
  // A scan thread of an earlier test gives its slot back; no test inherits another's scanned servers.
  ServerScanGate().WaitUntilIdle();
  ServerScanGate().ForgetServers();
  RecentLocations().Clear();  // an earlier test's or input's location texts must not answer for this one
  ClearLocalAddresses();
}

void ResetSpeedSurvey() {
  RestoreBuiltinSpeedServers();
  ReserveSpeedSamples();
  ClearSpeedActivity();
  Survey().lastMessageTime.Set(0, 0);
  Survey().firstReportMade = 0;
}

}  // namespace vantor::test
