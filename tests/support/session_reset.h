// Puts the whole match session back to its start values between tests.
#pragma once

namespace vantor {
class OpponentLocations;
}

namespace vantor::test {

// Where announced opponents are found in tests, as the program finds them: on the way to the presenters.
OpponentLocations& TestLocations();

// NewMatch(0) plus everything StartNewMatch keeps: local port, latest announcement, report window start, input mode,
// the local address list and the capture settings.
void ResetMatchSession();

// Back to the built-in speed-test servers with empty samples, no activity and no report printed yet.
void ResetSpeedSurvey();

}  // namespace vantor::test
