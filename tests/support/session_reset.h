// Puts the whole match session back to its start values between tests.
#pragma once

namespace vantor {
class OpponentLocations;
class RecordOutput;
}

namespace vantor::test {

// Where announced opponents are found in tests, as the program finds them: on the way to the presenters.
OpponentLocations& TestLocations();

// The presenters of a test's records: shown and logged as the program shows and logs them.
void UseTestPresenters(RecordOutput& output);

// What lives beside the test's own tracker back to its start: the scan gate and its servers, the location
// cache and the local address list.
void ResetMatchSession();

// Back to the built-in speed-test servers with empty samples, no activity and no report printed yet.
void ResetSpeedSurvey();

}  // namespace vantor::test
