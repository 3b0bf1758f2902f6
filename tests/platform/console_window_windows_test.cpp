// How the monitor treats a Windows console window, with the answers a real console gives (wine's keeps no
// modes and is never a process's alone): QuickEdit off while it runs and back as it was, colours only
// where the console shows them, and the pause at the end only in a window that closes with the program.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>

#include "platform/console_calls_windows.h"
#include "platform/console_out.h"
#include "platform/terminal.h"
#include "support/captured_output.h"

namespace vantor {
namespace {

// A console as the fake calls answer for it: the standard handles are its input and output when told.
struct FakeConsole {
  bool inputIsConsole = true;
  bool outputIsConsole = true;
  bool refusesColour = false;   // a console older than Windows 10's
  DWORD processes = 1;          // sharing the console
  std::map<HANDLE, DWORD> modes;
  std::map<HANDLE, int> modesSet;
};
FakeConsole* fake = nullptr;

bool Known(HANDLE handle) {
  if (handle == GetStdHandle(STD_INPUT_HANDLE)) return fake->inputIsConsole;
  return (handle == GetStdHandle(STD_OUTPUT_HANDLE) || handle == GetStdHandle(STD_ERROR_HANDLE)) &&
         fake->outputIsConsole;
}

BOOL WINAPI FakeGetMode(HANDLE handle, LPDWORD mode) {
  if (!Known(handle)) return FALSE;
  *mode = fake->modes[handle];
  return TRUE;
}

BOOL WINAPI FakeSetMode(HANDLE handle, DWORD mode) {
  if (!Known(handle)) return FALSE;
  if (fake->refusesColour && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return FALSE;
  DWORD& kept = fake->modes[handle];
  // As a console does: QuickEdit and insert mode change only with ENABLE_EXTENDED_FLAGS.
  constexpr DWORD kExtended = ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE | ENABLE_EXTENDED_FLAGS;
  kept = (mode & ENABLE_EXTENDED_FLAGS) != 0 ? mode : (mode & ~kExtended) | (kept & kExtended);
  ++fake->modesSet[handle];
  return TRUE;
}

DWORD WINAPI FakeProcessList(LPDWORD list, DWORD count) {
  for (DWORD i = 0; i < count && i < fake->processes; ++i) list[i] = 100 + i;
  return fake->processes;
}

constexpr platform::ConsoleCalls kFakeCalls{FakeGetMode, FakeSetMode, FakeProcessList};
// A fresh console's input: QuickEdit and insert mode on, lines, echo, processed input.
constexpr DWORD kFreshInput = 0x1F7;

class ConsoleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = &console_;
    console_.modes[GetStdHandle(STD_INPUT_HANDLE)] = kFreshInput;
    console_.modes[GetStdHandle(STD_OUTPUT_HANDLE)] = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    console_.modes[GetStdHandle(STD_ERROR_HANDLE)] = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    platform::SetConsoleCalls(&kFakeCalls);
  }
  void TearDown() override {
    platform::SetConsoleCalls(nullptr);
    console::ChooseColour(console::ColourChoice::kAlways);
    fake = nullptr;
  }
  DWORD InputMode() { return console_.modes[GetStdHandle(STD_INPUT_HANDLE)]; }

  FakeConsole console_;
};

TEST_F(ConsoleWindowTest, QuickEditIsOffWhileTheMonitorRunsAndBackAsItWasAfter) {
  platform::InstallTerminalRestore();
  EXPECT_EQ(InputMode() & ENABLE_QUICK_EDIT_MODE, 0u) << std::hex << InputMode();
  EXPECT_EQ(InputMode() & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS),
            kFreshInput & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS))
      << "another mode bit changed";
  platform::RestoreTerminal();
  EXPECT_EQ(InputMode(), kFreshInput);
  // A player who had QuickEdit off keeps it off.
  console_.modes[GetStdHandle(STD_INPUT_HANDLE)] = kFreshInput & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE);
  platform::InstallTerminalRestore();
  platform::RestoreTerminal();
  EXPECT_EQ(InputMode() & ENABLE_QUICK_EDIT_MODE, 0u);
  // Input from a pipe has no QuickEdit to turn off.
  console_.inputIsConsole = false;
  console_.modesSet.clear();
  platform::InstallTerminalRestore();
  platform::RestoreTerminal();
  EXPECT_EQ(console_.modesSet[GetStdHandle(STD_INPUT_HANDLE)], 0);
}

TEST_F(ConsoleWindowTest, ColoursOnlyWhereTheConsoleShowsThem) {
  struct Case {
    bool outputIsConsole;
    bool refusesColour;
    console::ColourChoice choice;
    const char* shown;
  };
  const Case cases[] = {
      {true, false, console::ColourChoice::kAuto, "\x1b[31mX\x1b[0m"},
      {true, true, console::ColourChoice::kAuto, "X"},   // the sequences would show as text
      {false, false, console::ColourChoice::kAuto, "X"}, // a file or a pipe
      {true, true, console::ColourChoice::kAlways, "\x1b[31mX\x1b[0m"},
      {true, false, console::ColourChoice::kNever, "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.outputIsConsole ? "console" : "pipe") + (c.refusesColour ? ", refusing" : ""));
    console_.outputIsConsole = c.outputIsConsole;
    console_.refusesColour = c.refusesColour;
    for (const DWORD device : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
      console_.modes[GetStdHandle(device)] = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
    console::ChooseColour(c.choice);
    test::CapturedOutput output;
    console::Print("\x1b[31mX\x1b[0m");
    EXPECT_EQ(output.Out(), c.shown);
    if (c.outputIsConsole && !c.refusesColour) {
      EXPECT_NE(console_.modes[GetStdHandle(STD_OUTPUT_HANDLE)] & ENABLE_VIRTUAL_TERMINAL_PROCESSING, 0u);
    }
  }
}

// The pause comes before the end only where the window would close at once; the order of the cases
// matters, as the one that pauses stops every later end from pausing again.
TEST_F(ConsoleWindowTest, OnlyAWindowThatClosesWithTheProgramWaitsForAKey) {
  struct Case {
    DWORD processes;
    bool inputIsConsole;
    bool outputIsConsole;
    bool waits;
  };
  const Case cases[] = {
      {2, true, true, false},   // started in cmd or a terminal: the shell shares the console
      {1, false, true, false},  // keys from a pipe
      {1, true, false, false},  // output to a file or a pipe
      {0, true, true, false},   // no console at all (a service)
      {1, true, true, true},    // a double click
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.processes << " processes, input " << c.inputIsConsole << ", output "
                                    << c.outputIsConsole);
    console_.processes = c.processes;
    console_.inputIsConsole = c.inputIsConsole;
    console_.outputIsConsole = c.outputIsConsole;
    EXPECT_EQ(platform::WindowClosesWithTheProgram(), c.waits);
  }
  // An end that paused already (a refused adapter number, say) does not pause twice. The pause's key
  // read ends at once: key reads are stopped, as at the orderly end.
  {
    test::CapturedOutput output;
    platform::StopKeyReads();
    platform::PauseForKey();
    platform::AllowKeyReads();
    EXPECT_EQ(output.Out(), "Press any key to continue . . . \n");
  }
  EXPECT_FALSE(platform::WindowClosesWithTheProgram());
}

}  // namespace
}  // namespace vantor
