// The match tracker a test builds for itself, and the way the frame and state helpers find it.
#pragma once

#include "match/match_tracker.h"

namespace vantor::test {

// Builds a fresh tracker, with an output of its own, and makes it the one the helpers (Deliver, Snap, SetState, ...) work on while
// it lives; the one made before it, if any, is theirs again afterwards. The thread that makes it is the
// tracker's owner. A test fixture holds one as a member, so each test starts from a fresh match.
class TestTracker {
 public:
  explicit TestTracker(TrackerSettings settings = {});
  ~TestTracker();
  TestTracker(const TestTracker&) = delete;
  TestTracker& operator=(const TestTracker&) = delete;

  MatchTracker& operator*() { return tracker_; }
  MatchTracker* operator->() { return &tracker_; }

  // Where its records go: the program's log writer and console presenter (UseTestPresenters) unless a
  // test sets others.
  RecordOutput& Output() { return output_; }

  // The link type Deliver decodes frames with (Ethernet unless a test changes it).
  int linkType;

 private:
  RecordOutput output_;
  MatchTracker tracker_;
  TestTracker* before_;
};

// The newest TestTracker alive; a test without one fails here.
TestTracker& CurrentTestTracker();
MatchTracker& CurrentTracker();

// Runs work (a thread's body that tells the tracker things and may wait for the answers) on a thread of
// its own, while this thread owns the tracker and takes the messages as they come, calling afterTake()
// after each round; returns once work has returned and its last messages are taken.
template <class Work, class AfterTake>
void RunBesideOwner(MatchTracker& tracker, Work&& work, AfterTake&& afterTake);
template <class Work>
void RunBesideOwner(MatchTracker& tracker, Work&& work) {
  RunBesideOwner(tracker, work, [] {});
}

// This thread, the tracker's owner, takes the messages as they come until done() is true.
template <class Done>
void TakeMessagesUntil(MatchTracker& tracker, Done&& done) {
  while (!done()) {
    tracker.MessageWaiting().WaitMs(20);
    tracker.TakeMessages();
  }
}

}  // namespace vantor::test

#include <atomic>
#include <thread>

namespace vantor::test {

template <class Work, class AfterTake>
void RunBesideOwner(MatchTracker& tracker, Work&& work, AfterTake&& afterTake) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
    tracker.MessageWaiting().Raise();
  });
  TakeMessagesUntil(tracker, [&] {
    if (done) return true;
    afterTake();
    return false;
  });
  worker.join();
  tracker.TakeMessages();
  afterTake();
}

}  // namespace vantor::test
