// The problems one probe or scan ran into, gathered where they happen and published as records after.
#pragma once

#include "records/probe_records.h"

namespace vantor {

// The problems one probe or scan ran into, in the order they happened.
struct ProbeProblems {
  static constexpr int kMax = 4;
  ProbeProblem items[kMax];
  int count = 0;

  void Add(ProbeProblem::Kind kind, int error, const char* subject = "", int port = 0);
};

}  // namespace vantor
