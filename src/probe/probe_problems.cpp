// The problems a probe or a scan ran into, kept in the order they happened.
#include "probe/probe_problems.h"

#include <cstdio>

#include "platform/clock.h"

namespace vantor {

void ProbeProblems::Add(ProbeProblem::Kind kind, int error, const char* subject, int port) {
  if (count >= kMax) return;
  ProbeProblem& problem = items[count++];
  problem.when = platform::Now();
  problem.kind = kind;
  problem.error = error;
  problem.port = port;
  std::snprintf(problem.subject, sizeof problem.subject, "%s", subject != nullptr ? subject : "");
}

}  // namespace vantor
