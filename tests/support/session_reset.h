// Puts the whole match session back to its start values between tests.
#pragma once

namespace vantor::test {

// NewMatch(0) plus everything StartNewMatch keeps: local port, area name, report window start, input mode,
// the local address list and the capture settings.
void ResetMatchSession();

// Back to the built-in speed-test servers with empty samples, no activity and no report printed yet.
void ResetSpeedSurvey();

}  // namespace vantor::test
