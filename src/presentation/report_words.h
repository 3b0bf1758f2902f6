// The words of the match report, in English and in Simplified Chinese.
#pragma once

#include "records/match_records.h"

namespace vantor {

struct ReportWords {
  const char* language;  // the page's lang attribute
  const char* title;
  const char* matchesHeading;
  const char* summaryLine;  // printf: matches, first start, last start
  const char* start;
  const char* mode;
  const char* opponent;
  const char* location;
  const char* duration;
  const char* latencyMedian;
  const char* latencyP95;
  const char* loss;
  const char* logged;
  const char* peerToPeer;
  const char* relayed;
  const char* badServer;
  const char* unknownMode;
  const char* loggedYes;
  const char* noEndSeen;
  const char* notLogged;
  const char* cancelled;
  const char* tooShort;
  const char* replaced;
  const char* recordingEnded;
  const char* monitorStopped;
  const char* historyByServer;
  const char* historyByLocation;
  const char* historyNote;
  const char* address;
  const char* matchCount;
  const char* medianLatency;
  const char* medianLoss;
  const char* unknownLocation;
  const char* eachMatch;
  const char* latencyChart;
  const char* lossChart;
  const char* histogramChart;
  const char* failedProbe;
  const char* fluctuation;
  const char* lossLine;
  const char* samples;  // printf: samples, failures, loss reports
  const char* networkOperator;
  const char* historyByOperator;
  const char* leftOutLine;  // printf: matches kept, earlier matches left out
  const char* station;           // the local console or PC of a match
  const char* historyByStation;
};

// The words for the console's language (platform::LocaleIsSimplifiedChinese).
const ReportWords& WordsFor(bool chinese);

// "peer-to-peer", "relayed by a server", ...
const char* ModeWords(const ReportWords& words, int32_t mode);

// "logged", or "not logged: " and why.
const char* LoggedWords(const ReportWords& words, bool ended, bool logged, UnloggedReason reason);

}  // namespace vantor
