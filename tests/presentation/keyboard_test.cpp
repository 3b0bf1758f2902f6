// The keyboard commands of both languages, driven by scripted keys and answers.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console_helpers.h"
#include "presentation/keyboard.h"
#include "console/keyboard_source.h"
#include "console/text_builder.h"
#include "presentation/json_events.h"
#include "presentation/match_log.h"
#include "records/match_records.h"
#include "match/match_tracker.h"
#include "support/test_tracker.h"
#include "support/capture_file.h"
#include "support/captured_output.h"
#include "support/monitor_process.h"
#include "support/scripted_keys.h"
#include "support/session_state.h"

namespace vantor {
namespace {

using test::ScriptedKeys;

constexpr const char* kChinese = "zh_CN.UTF-8";
constexpr const char* kEnglish = "en_US.UTF-8";

// "hh:mm:ss" with digits.
bool IsClockText(const std::string& text) {
  if (text.size() != 8) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool colon = i == 2 || i == 5;
    if (colon ? text[i] != ':' : (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

class Keyboard : public ::testing::Test {
 protected:
  test::TestTracker tracker_;
  void SetUp() override {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value != nullptr ? value : "", value != nullptr});
    }
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    ForgetTypedValues();
  }
  void TearDown() override {
    SetKeySource(nullptr);
    for (const auto& env : saved_) {
      if (env.set)
        setenv(env.name, env.value.c_str(), 1);
      else
        unsetenv(env.name);
    }
    ForgetTypedValues();
  }

  // Puts back what the commands write, to their start values.
  static void ForgetTypedValues() {
    SetState(&MatchState::antennaBars, 2);
    SetState(&MatchState::mode, kModeNone);
    SetState(&MatchState::opponentName, "ID");
    SetState(&MatchState::goalsScored, 0);
    SetState(&MatchState::goalsConceded, 0);
    SetState(&MatchState::opponentAddress, "");
    SetState(&MatchState::playerTyping, false);
  }

  // Runs the keyboard thread body beside this thread, which owns the tracker, until the script ends.
  void Run(const char* language, ScriptedKeys& keys) {
    setenv("LANG", language, 1);
    SetKeySource(&keys);
    test::RunBesideOwner(*tracker_, [this] { EXPECT_NO_THROW(ReadPlayerCommands(*tracker_, std::stop_token{})); });
    SetKeySource(nullptr);
  }
  std::string Run(const char* language, const std::string& script) {
    ScriptedKeys keys(script);
    output_.Clear();
    Run(language, keys);
    return output_.Out();
  }

  std::string FeatureList() {
    output_.Clear();
    PrintFeatureList();
    std::string list = output_.Out();
    output_.Clear();
    return list;
  }

  static std::string Name() {
    char name[kOpponentNameSize];
    std::snprintf(name, sizeof name, "%s", Snap().opponentName);
    return name;
  }
  static std::string Address() {
    char address[kOpponentAddressSize];
    std::snprintf(address, sizeof address, "%s", Snap().opponentAddress.Text().c_str());
    return address;
  }

  test::CapturedOutput output_;

 private:
  struct SavedEnv {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<SavedEnv> saved_;
};

TEST_F(Keyboard, ChineseBarsAndBadConnection) {
  const struct {
    const char* script;
    const char* printed;
    int bars;
    int mode;
  } cases[] = {
      {"11", "\n记录本场比赛信号格 1", 1, 0},
      {"33", "\n记录本场比赛信号格 3", 3, 0},
      {"55", "\n记录本场比赛信号格 5", 5, 0},
      {"\n 44", "\n记录本场比赛信号格 4", 4, 0},  // stray keys before a command are dropped
      {"34", "", 2, 0},
      {"3455", "\n记录本场比赛信号格 5", 5, 0},  // both keys of a broken command are gone
      {"3445", "", 2, 0},                         // the key that broke a command starts none
      {"f33", "", 2, 0},
      {"66", "", 2, 0},
      {"00", "", 2, 0},
      {"3f", "", 2, 0},
      {"fF", "\nRecord a bad connection match", 2, 3},
      {"Ff", "\nRecord a bad connection match", 2, 3},
      {"ff33", "\nRecord a bad connection match\n记录本场比赛信号格 3", 3, 3},
      {"fg", "", 2, 0},
      {"te", "", 2, 0},
      {"tE127.0.0.1\n", "", 2, 0},  // no scan prompt on Chinese systems
  };
  for (const auto& c : cases) {
    ForgetTypedValues();
    EXPECT_EQ(Run(kChinese, c.script), c.printed) << c.script;
    EXPECT_EQ(Snap().antennaBars, c.bars) << c.script;
    EXPECT_EQ(Snap().mode, c.mode) << c.script;
    EXPECT_FALSE(Snap().playerTyping) << c.script;
  }
}

TEST_F(Keyboard, FeatureListInBothLanguagesThenTheNextKeyStartsAfresh) {
  const std::string list = FeatureList();
  EXPECT_EQ(Run(kChinese, "hH33"), list + "\n记录本场比赛信号格 3");
  EXPECT_EQ(Snap().antennaBars, 3);
  EXPECT_EQ(Run(kEnglish, "Hhhh"), list + list);
}

TEST_F(Keyboard, OpponentIdTakesOneWordAndTheRestOfTheLine) {
  const std::string longName(60, 'A');
  const struct {
    std::string script;
    std::string name;
  } cases[] = {
      {"jlRival\n", "Rival"},
      {"JL  Rival  \n", "Rival"},
      {"jL\n\n \t\nRival\n", "Rival"},   // empty lines before the word are skipped
      {"jlRival 55\n", "Rival"},         // the rest of the line is not taken as keys
      {"jlRival\n55", "Rival"},
      {"jl" + longName + "\n", std::string(kOpponentNameSize - 1, 'A')},
  };
  for (const auto& c : cases) {
    ForgetTypedValues();
    const bool barsFollowOnTheirOwn = c.script.ends_with("\n55");
    EXPECT_EQ(Run(kChinese, c.script),
              "\n输入ID Got " + c.name + "\n" + (barsFollowOnTheirOwn ? "\n记录本场比赛信号格 5" : ""))
        << c.script;
    EXPECT_EQ(Name(), c.name) << c.script;
    EXPECT_EQ(Snap().antennaBars, barsFollowOnTheirOwn ? 5 : 2) << c.script;
  }
}

// A name pasted with a direction mark in it (U+202E turns the rest of its line around), a C1 control (some
// terminals start a sequence at U+009B) or a colour code reaches the console, the match log and the
// events with each of those replaced.
TEST_F(Keyboard, TypedIdReachesConsoleMatchLogAndEventsWithoutControlsOrDirectionMarks) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const std::string typed = "Ri\xE2\x80\xAEval\xC2\x9B" "31m\x1b[0m\xEF\xBB\xBF\xE4\xB8\xAD\xC2\x80";
  const std::string shown = "Ri" + r + "val" + r + "31m" + r + "[0m" + r + "\xE4\xB8\xAD" + r;
  EXPECT_EQ(Run(kChinese, "jl" + typed + " \n"), "\n输入ID Got " + shown + "\n");
  EXPECT_EQ(Name(), shown);

  char line[kMatchLogLineSize];
  TextBuilder log(line, sizeof line);
  BuildMatchLogLine(log, "2026/12/13 08:15:02", SnapEnd());
  EXPECT_NE(log.View().find("," + shown + ","), std::string_view::npos) << log.View();

  test::TempDir dir;
  const std::string path = dir.path() + "/events.jsonl";
  {
    std::string error;
    std::unique_ptr<JsonEventWriter> events = OpenJsonEvents(path, &error);
    ASSERT_NE(events, nullptr) << error;
    events->On(SnapEnd());
  }
  const std::string events = test::ReadWholeFile(path);
  EXPECT_NE(events.find("\"opponent_name\":\"" + shown + "\""), std::string::npos) << events;
}

TEST_F(Keyboard, PlayerIsTypingOnlyWhileAPromptIsOpen) {
  ScriptedKeys keys("jlRival\n33jg3 2\n");
  Run(kChinese, keys);
  EXPECT_EQ(keys.typingAtLine, (std::vector<int>{1, 1}));
  // Keys: j l 3 3 j g, then the end of input.
  EXPECT_EQ(keys.typingAtKey, (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(Snap().playerTyping);
}

TEST_F(Keyboard, ScoreReadsTwoNumbersAsScanfWould) {
  const struct {
    const char* script;
    int goals;
    int conceded;
  } cases[] = {
      {"jg3 2\n", 3, 2},
      {"JG \t3   2  \n", 3, 2},
      {"jg\n3\n\n2\n", 3, 2},  // each number may come on a line of its own
      {"jg-1 +2\n", -1, 2},
      {"jgx y\n", 7, 8},      // nothing converted: both stay
      {"jg4 y\n", 4, 8},      // only the first converted
      {"jg4,2\n", 4, 8},
      {"jg- 2\n", 7, 8},
      {"jg99999999999 1\n", INT_MAX, 1},
      {"jg-99999999999 1\n", INT_MIN, 1},
      {"jg1 2 55\n", 1, 2},  // the rest of the line is not taken as keys
  };
  for (const auto& c : cases) {
    ForgetTypedValues();
    SetState(&MatchState::goalsScored, 7);
    SetState(&MatchState::goalsConceded, 8);
    EXPECT_EQ(Run(kChinese, c.script),
              "\n输入比赛结果，格式为： 进球数 丢球数。 例如： 3 2， 表示进3球丢两球  :Got 进球" +
                  std::to_string(c.goals) + "  丢球" + std::to_string(c.conceded) + "\n")
        << c.script;
    EXPECT_EQ(Snap().goalsScored, c.goals) << c.script;
    EXPECT_EQ(Snap().goalsConceded, c.conceded) << c.script;
    EXPECT_EQ(Snap().antennaBars, 2) << c.script;
  }
}

TEST_F(Keyboard, EnglishSystemsHaveNoRecordingCommands) {
  for (const char* script : {"jlRival\n", "jg3 2\n", "11", "33", "55", "ff", "FF"}) {
    ForgetTypedValues();
    ScriptedKeys keys(script);
    output_.Clear();
    Run(kEnglish, keys);
    EXPECT_EQ(output_.Out(), "") << script;
    EXPECT_TRUE(keys.typingAtLine.empty()) << script;
    EXPECT_EQ(Name(), "ID") << script;
    EXPECT_EQ(Snap().goalsScored, 0) << script;
    EXPECT_EQ(Snap().antennaBars, 2) << script;
    EXPECT_EQ(Snap().mode, 0) << script;
  }
}

TEST_F(Keyboard, LanguageIsChosenOnceWhenTheThreadStarts) {
  ScriptedKeys keys("33");
  keys.onFirstKey = [] { setenv("LANG", kEnglish, 1); };
  Run(kChinese, keys);
  EXPECT_EQ(Snap().antennaBars, 3);
}

TEST_F(Keyboard, ManualScanTakesTheTypedAddressAndWaitsForTheScan) {
  ScriptedKeys keys("tE  127.0.0.1 rest\nhh");
  output_.Clear();
  Run(kEnglish, keys);
  const std::string out = output_.Out();
  EXPECT_EQ(Address(), "127.0.0.1");
  EXPECT_EQ(keys.typingAtLine, (std::vector<int>{1}));
  EXPECT_FALSE(Snap().playerTyping);
  const std::string list = FeatureList();
  ASSERT_TRUE(out.ends_with(list)) << out;
  const std::string scan = out.substr(0, out.size() - list.size());
  // The prompt, the start line, whatever the scan itself reports, and the end line.
  const std::string prompt = "\n输入扫描IP \n ";
  const std::string started = " debug func 127.0.0.1";
  const std::string ended = " debug func ";
  const size_t clock = std::string("hh:mm:ss").size();
  ASSERT_TRUE(scan.starts_with(prompt)) << scan;
  EXPECT_TRUE(IsClockText(scan.substr(prompt.size(), clock))) << scan;
  EXPECT_EQ(scan.substr(prompt.size() + clock, started.size()), started) << scan;
  ASSERT_TRUE(scan.ends_with(ended)) << scan;
  const size_t endLine = scan.size() - ended.size() - clock - 2;
  EXPECT_EQ(scan.substr(endLine, 2), "\n ") << scan;
  EXPECT_TRUE(IsClockText(scan.substr(endLine + 2, clock))) << scan;
}

TEST_F(Keyboard, AWordThatIsNoAddressScansNothing) {
  const char* const words[] = {"198.19.0.300", "scanme", "2001:db8::1::2", "1.2.3"};
  for (const char* word : words) {
    SetState(&MatchState::opponentAddress, "198.19.0.9");
    EXPECT_EQ(Run(kEnglish, std::string("te") + word + "\n"), "\n输入扫描IP ") << word;
    EXPECT_EQ(Address(), "198.19.0.9") << word;
  }
  // Longer than the room for a typed address: cut, and so no address either.
  SetState(&MatchState::opponentAddress, "198.19.0.9");
  EXPECT_EQ(Run(kEnglish, "te" + std::string(100, '1') + "\n"), "\n输入扫描IP ");
  EXPECT_EQ(Address(), "198.19.0.9");
}

TEST_F(Keyboard, EndOfInputEndsTheThreadWhereverItComes) {
  const struct {
    const char* language;
    const char* script;
    const char* printed;
  } cases[] = {
      {kChinese, "", ""},
      {kChinese, "3", ""},
      {kChinese, "jl", "\n输入ID Got ID\n"},  // nothing typed: the ID stays
      {kChinese, "jl  \n\n", "\n输入ID Got ID\n"},
      {kChinese, "jg5", "\n输入比赛结果，格式为： 进球数 丢球数。 例如： 3 2， 表示进3球丢两球  :Got 进球5  丢球0\n"},
      {kEnglish, "te", "\n输入扫描IP "},  // no address: no scan
      {kEnglish, "te \n", "\n输入扫描IP "},
  };
  for (const auto& c : cases) {
    ForgetTypedValues();
    SetState(&MatchState::opponentAddress, "198.19.0.9");
    EXPECT_EQ(Run(c.language, c.script), c.printed) << c.script;
    EXPECT_FALSE(Snap().playerTyping) << c.script;
    EXPECT_EQ(Address(), "198.19.0.9") << c.script;
  }
}

TEST_F(Keyboard, RunsAsAThreadThatEndsWithItsInput) {
  ScriptedKeys keys("44");
  setenv("LANG", kChinese, 1);
  SetKeySource(&keys);
  MatchTracker& tracker = *tracker_;
  std::atomic<bool> ended{false};
  std::jthread thread([&](std::stop_token stop) {
    ReadPlayerCommands(tracker, stop);
    ended = true;
  });
  test::TakeMessagesUntil(tracker, [&] { return ended.load(); });
  thread.join();
  tracker.TakeMessages();
  SetKeySource(nullptr);
  EXPECT_EQ(Snap().antennaBars, 4);
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

// Two stations in a match each: one begun through each station's own traffic.
void TwoStationsPlaying(MatchTracker& tracker) {
  for (const char* station : {"198.18.7.10", "198.18.7.11"})
    tracker.OnStation(Address::FromText(station), [](MatchState& s, MatchContext&) { s.phase = MatchPhase::kUnderWay; });
  tracker.PublishView();
}

std::string OpponentNameOf(MatchTracker& tracker, const char* station) {
  return tracker.OnStation(Address::FromText(station), [](MatchState& s, MatchContext&) { return std::string(s.opponentName); });
}

TEST_F(Keyboard, WithSeveralStationsPlayingThePromptAsksWhichOneACommandIsFor) {
  TwoStationsPlaying(*tracker_);
  const std::string out = Run(kChinese, "jl2\nRival\n");
  EXPECT_NE(out.find("Which station?  1 [198.18.7.10]  2 [198.18.7.11] : "), std::string::npos) << out;
  EXPECT_EQ(OpponentNameOf(*tracker_, "198.18.7.11"), "Rival");
  EXPECT_EQ(OpponentNameOf(*tracker_, "198.18.7.10"), "ID") << "the other station's match is left as it was";
}

TEST_F(Keyboard, AStationNamedForTheKeysTakesTheCommandsWithoutAQuestion) {
  TrackerSettings settings = tracker_->Settings();
  settings.keysFor = Address::FromText("198.18.7.10");
  tracker_->ChangeSettings(settings);
  TwoStationsPlaying(*tracker_);
  const std::string out = Run(kChinese, "jlRival\n");
  EXPECT_EQ(out.find("Which station?"), std::string::npos) << out;
  EXPECT_EQ(OpponentNameOf(*tracker_, "198.18.7.10"), "Rival");
  EXPECT_EQ(OpponentNameOf(*tracker_, "198.18.7.11"), "ID");
}

TEST_F(Keyboard, AnAnswerThatNamesNoListedStationDropsTheCommand) {
  TwoStationsPlaying(*tracker_);
  Run(kChinese, "jl7\nRival\n");
  EXPECT_EQ(OpponentNameOf(*tracker_, "198.18.7.10"), "ID");
  EXPECT_EQ(OpponentNameOf(*tracker_, "198.18.7.11"), "ID");
}

}  // namespace
}  // namespace vantor
