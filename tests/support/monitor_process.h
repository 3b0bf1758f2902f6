// The built monitor as a child process for live tests: namespace, input, captured output, exit.
#pragma once

#include <sys/types.h>
#if !defined(_WIN32)
#include <termios.h>
#endif

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantor::test {

// Where temporary folders go unless a test says: /tmp, or on Windows (empty) the user's temporary folder.
#if defined(_WIN32)
inline const char* const kTempParent = "";
#else
inline const char* const kTempParent = "/tmp";
#endif

// A temporary folder (in kTempParent, or in parent) removed with everything in it when this ends.
class TempDir {
 public:
  explicit TempDir(const std::string& parent = kTempParent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct MonitorOptions {
  std::string binary = VANTOR_BINARY;  // the program path the monitor sees as its first word
  std::vector<std::string> args;       // command-line arguments after the program path
  std::string netns;                   // run inside this namespace (ip netns exec); empty: ours (Linux only)
  std::string workDir;                 // working directory (matchlog.csv lands here); empty: ours
  std::string lang = "en_US.UTF-8";    // LANG; "zh_CN.UTF-8" gives the Chinese texts
  std::vector<std::string> extraEnv;   // further NAME=value entries
  bool terminalInput = false;          // standard input a pseudo-terminal instead of a pipe (Linux only)
  bool nullInput = false;              // standard input /dev/null, as a service's is (Linux only)
  // Started as root, the monitor gets "-Z root" first: it stays root without a word about it and can
  // write into the test's root-owned folders. False leaves the privilege drop to the monitor.
  bool keepRoot = true;
  // The monitor gets "--color=always" first, so its output holds the console's colour sequences and bells
  // although it goes to a pipe. False leaves the choice to the monitor (and to a wrapper program such as
  // setsid, whose own arguments these are not).
  bool colourAlways = true;
  // Who reads the monitor's standard output (Linux only): the test, to its end; the test for
  // outputReadLimit bytes, then nobody (the pipe's read end closed, as `| head -c N` leaves it); nobody
  // from the start (a reader that stopped: the pipe fills and the monitor's writes wait); or no standard
  // output at all (closed, as `>&-` starts it).
  enum class OutputReader { kWhole, kQuitsAfterLimit, kStopped, kClosed };
  OutputReader outputReader = OutputReader::kWhole;
  size_t outputReadLimit = 0;
};

// Starts the monitor; the destructor ends it (SIGTERM, then SIGKILL; on Windows Ctrl-Break, then the end
// of its job) and reaps it. Standard output and standard error are read all the time on threads of
// their own, so the monitor never blocks on them. On Windows a namespace or terminal input is not
// started (started() is false).
class MonitorProcess {
 public:
  explicit MonitorProcess(const MonitorOptions& options);
  ~MonitorProcess();
  MonitorProcess(const MonitorProcess&) = delete;
  MonitorProcess& operator=(const MonitorProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The monitor's process id (ip netns exec runs it in its own place).
  pid_t pid() const { return pid_; }

  // Everything printed so far.
  std::string Output() const;
  std::string Errors() const;
  // What the terminal echoed (pseudo-terminal input only).
  std::string Echo() const;

  // Waits until standard output holds text (from its start), at most limitMs. True when it does.
  bool WaitForOutput(const std::string& text, int limitMs = 5000);
  // The same, but counting only output after the first `from` bytes.
  bool WaitForOutputAfter(size_t from, const std::string& text, int limitMs = 5000);
  bool WaitForErrors(const std::string& text, int limitMs = 5000);

  // Types text (keys or a line with "\n") on standard input.
  bool SendInput(const std::string& text);
#if !defined(_WIN32)
  // From now on nobody reads the monitor's standard output: the read end is closed, as when the program
  // it is piped into ends (`| head`, a `jq` that exits).
  void StopReadingOutput();
#endif
  // Ends standard input (the monitor then sees end of input).
  void CloseInput();

  // Waits at most limitMs for the monitor to end; its status as a shell reports it (255 for -1,
  // 128 + signal), or nothing when it is still running. Once it has ended, everything it wrote to standard
  // output and standard error has been read.
  std::optional<int> WaitForExit(int limitMs);

  // SIGTERM, a short grace, then SIGKILL; returns the status as WaitForExit does. On Windows Ctrl-Break
  // and the grace where the monitor shares our console, then the end of the monitor's job with the
  // status a killed process has on Linux (137).
  int Stop();

#if !defined(_WIN32)
  // Sends one signal to the monitor itself (not to its process group). False once it has been reaped.
  bool Signal(int signal);

  // The mode of the pseudo-terminal the monitor reads (terminal input only); it outlives the monitor,
  // so it shows what the monitor left behind.
  std::optional<termios> TerminalMode() const;
#endif

 private:
  bool WaitFor(const std::string& source, size_t from, const std::string& text, int limitMs);
  void AwaitEndOfOutputs(int limitMs);

  pid_t pid_ = -1;
  std::optional<int> status_;
#if defined(_WIN32)
  // Reads one of the monitor's outputs to its end, on a thread of its own.
  void ReadOutput(intptr_t pipe, std::string* text);

  // Handles, -1 for none: the monitor's process, the job that ends it with whatever it started, and
  // our ends of its standard input, output and error.
  intptr_t process_ = -1;
  intptr_t job_ = -1;
  intptr_t input_ = -1;
  intptr_t out_ = -1;
  intptr_t err_ = -1;
  std::thread errorReader_;
#else
  void ReadOutputs();

  int input_ = -1;  // pipe end or pseudo-terminal master
  int out_ = -1;
  int err_ = -1;
  int wake_[2] = {-1, -1};  // tells the reader thread to finish, or to close standard output
  std::atomic<bool> closeOutput_{false};
#endif
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::string output_;
  std::string errors_;
  std::string echo_;
  bool terminal_ = false;
  int openOutputs_ = 2;  // standard output and standard error not yet read to their end
  MonitorOptions::OutputReader outputReader_ = MonitorOptions::OutputReader::kWhole;
  size_t outputReadLimit_ = 0;
  std::thread reader_;
};

}  // namespace vantor::test
