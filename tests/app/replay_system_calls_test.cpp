// A capture file's analysis makes system calls per block of the file, never per frame: counted under ptrace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/byte_reader.h"
#include "support/capture_file.h"
#include "support/command.h"
#include "support/monitor_process.h"

namespace vantor::test {
namespace {

// Reading a file in blocks of 256 KiB costs a read per about 2,800 frames of game datagrams, and the
// console's writes one per few hundred; a call for every frame is a hundred times this.
constexpr double kMostCallsPerFrame = 0.01;
constexpr int kPeerMessages = 100'000;
constexpr int kMatches = 10;
constexpr int kLimitMs = 300'000;

// The child's status when the system refuses to trace it (qemu's user mode, which runs the ARM build's
// tests, has no ptrace).
constexpr int kNoTracing = 125;

struct TracedRun {
  bool noTracing = false;  // the system offers no tracing: there is nothing to count with
  bool finished = false;  // false: it could not be started or traced, or ran past the limit
  int status = -1;        // exit status as a shell shows it
  int64_t calls = 0;      // system calls of every thread and child process
};

// Runs argv in workDir with standard input /dev/null, standard output to outPath and standard error to
// errFd, and counts the system calls of all its threads and the processes it starts (their entries).
TracedRun CountSystemCalls(const std::vector<std::string>& argvText, const std::vector<std::string>& envText,
                           const std::string& workDir, const std::string& outPath, int errFd) {
  TracedRun run;
  std::vector<char*> argv = ArgvOf(argvText);
  std::vector<char*> envp = ArgvOf(envText);
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    // Only calls that are safe between fork and exec in a threaded process.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || chdir(workDir.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(errFd, 2);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kNoTracing);
    raise(SIGSTOP);  // waits for the tracer's options
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int waitStatus = 0;
  if (waitpid(child, &waitStatus, 0) != child || !WIFSTOPPED(waitStatus)) {
    run.noTracing = WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == kNoTracing;
    return run;
  }
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                       PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
  if (ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(options)) != 0) {
    run.noTracing = true;
    kill(child, SIGKILL);
    waitpid(child, &waitStatus, 0);
    return run;
  }
  ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
  std::set<pid_t> inCall;  // tasks stopped at a call's entry, whose next system-call stop is its exit
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
  bool ended = false;
  for (pid_t task; (task = waitpid(-1, &waitStatus, __WALL)) > 0;) {
    if (WIFEXITED(waitStatus) || WIFSIGNALED(waitStatus)) {
      inCall.erase(task);
      if (task == child) {
        ended = true;
        run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
      }
      continue;
    }
    if (!WIFSTOPPED(waitStatus)) continue;
    int signal = 0;
    const int stop = WSTOPSIG(waitStatus);
    if (stop == (SIGTRAP | 0x80)) {
      if (inCall.erase(task) == 0) {
        inCall.insert(task);
        ++run.calls;
      }
    } else if (stop != SIGTRAP && stop != SIGSTOP) {
      signal = stop;  // the program's own signal, handed on; SIGTRAP: a ptrace event, SIGSTOP: a new task
    }
    if (std::chrono::steady_clock::now() > deadline) kill(child, SIGKILL);
    ptrace(PTRACE_SYSCALL, task, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  run.finished = ended && std::chrono::steady_clock::now() <= deadline;
  return run;
}

// The little-endian 32-bit field at offset; false when the bytes are not there.
bool Le32(const ByteReader& bytes, size_t offset, uint32_t* out) {
  uint16_t low = 0;
  uint16_t high = 0;
  if (!bytes.le16(offset, &low) || !bytes.le16(offset + 2, &high)) return false;
  *out = static_cast<uint32_t>(high) << 16 | low;
  return true;
}

// Lays copies of a little-endian microsecond pcap file end to end in a new file, each shiftSeconds later
// than the one before: one file header, then every copy's records with their capture times moved on.
// Many copies of a short road are written much faster than one long road, above all in a sanitizer build.
bool RepeatCapture(const std::string& from, const std::string& to, int copies, uint32_t shiftSeconds) {
  const std::string file = ReadWholeFile(from);
  const ByteReader bytes{reinterpret_cast<const uint8_t*>(file.data()), file.size()};
  constexpr size_t kFileHeader = 24;
  constexpr size_t kRecordHeader = 16;
  uint32_t magic = 0;
  if (!Le32(bytes, 0, &magic) || magic != 0xa1b2c3d4 || !bytes.Has(0, kFileHeader)) return false;
  std::string out = file.substr(0, kFileHeader);
  out.reserve(kFileHeader + (file.size() - kFileHeader) * static_cast<size_t>(copies));
  for (int copy = 0; copy < copies; ++copy) {
    for (size_t at = kFileHeader; at < file.size();) {
      uint32_t seconds = 0;
      uint32_t captured = 0;
      if (!Le32(bytes, at, &seconds) || !Le32(bytes, at + 8, &captured) ||
          !bytes.Has(at, kRecordHeader + captured))
        return false;
      seconds += static_cast<uint32_t>(copy) * shiftSeconds;
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(seconds >> (8 * i)));
      out.append(file, at + 4, kRecordHeader - 4 + captured);
      at += kRecordHeader + captured;
    }
  }
  std::FILE* written = std::fopen(to.c_str(), "wb");
  if (written == nullptr) return false;
  const bool whole = std::fwrite(out.data(), 1, out.size(), written) == out.size();
  return std::fclose(written) == 0 && whole;
}

// The number in "... wrote N datagrams ..." or "...: N frames read"; -1 when the text has none.
int64_t NumberBefore(const std::string& text, const std::string& words) {
  const size_t at = text.find(words);
  if (at == std::string::npos) return -1;
  size_t start = at;
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  return start == at ? -1 : std::strtoll(text.c_str() + start, nullptr, 10);
}

class ReplaySystemCallsTest : public ::testing::TestWithParam<bool> {
 protected:
  // Ten peer-to-peer matches of 100,000 messages at 60 a second with a latency sample a second, as
  // bench/compare.sh writes them, each in its own half hour: 1,023,360 frames, 93 MB.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const CommandResult made =
        RunCommand({VANTOR_TRAFFIC_TOOL, "p2p", "--count", std::to_string(kPeerMessages), "--interval-us", "16667",
                    "--loss", "1", "--local", "198.18.7.1", "--remote", "198.19.0.3", "--start-us",
                    "1700000000000000", "--write", FileIn(*dir_, "one.pcap")},
                   120'000);
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_TRUE(RepeatCapture(FileIn(*dir_, "one.pcap"), FileIn(*dir_, "match.pcap"), kMatches, 1800));
    frames_ = NumberBefore(made.output, " datagrams") * kMatches;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static TempDir* dir_;
  static int64_t frames_;
};

TempDir* ReplaySystemCallsTest::dir_ = nullptr;
int64_t ReplaySystemCallsTest::frames_ = -1;

// Without the progress line (standard error a file), and with it (standard error a terminal, which the
// line is redrawn on a few times a second).
TEST_P(ReplaySystemCallsTest, FewerThanOneCallPerHundredFrames) {
  const bool progressShown = GetParam();
  ASSERT_GE(frames_, 1'000'000);
  std::vector<std::string> argv{VANTOR_BINARY};
  if (geteuid() == 0) argv.insert(argv.end(), {"-Z", "root"});
  argv.insert(argv.end(), {"--local", "198.18.7.1", "-r", "match.pcap"});
  std::vector<std::string> env{"TZ=UTC", "LANG=C"};
#if defined(__SANITIZE_ADDRESS__)
  // The leak check stops the program's threads with ptrace, which a traced program cannot.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  const std::string errPath = FileIn(*dir_, "stderr");
  int terminal = -1;
  int errFd = -1;
  std::string shown;
  std::thread reader;
  if (progressShown) {
    ASSERT_EQ(openpty(&terminal, &errFd, nullptr, nullptr, nullptr), 0);
    // The terminal is read while the program runs, so it never waits for room to write.
    reader = std::thread([&] {
      char buf[4096];
      for (ssize_t n; (n = read(terminal, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<size_t>(n));
    });
  } else {
    errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(errFd, 0);
  }
  const TracedRun run = CountSystemCalls(argv, env, dir_->path(), FileIn(*dir_, "stdout"), errFd);
  close(errFd);
  if (reader.joinable()) {
    reader.join();  // the last writer gone, the reader sees the end (EIO)
    close(terminal);
  }
  const std::string err = progressShown ? shown : ReadWholeFile(errPath);
  if (run.noTracing) GTEST_SKIP() << "this system cannot trace a program's system calls";
  ASSERT_TRUE(run.finished) << err;
  ASSERT_EQ(run.status, 0) << err;
  // The whole file was analysed, and the progress line was drawn where it is shown.
  EXPECT_EQ(NumberBefore(err, " frames read"), frames_) << err;
  EXPECT_EQ(err.find("Reading match.pcap: ") != std::string::npos, progressShown) << err;
  const double perFrame = static_cast<double>(run.calls) / static_cast<double>(frames_);
  EXPECT_LE(perFrame, kMostCallsPerFrame) << run.calls << " system calls for " << frames_ << " frames";
  std::printf("%lld system calls for %lld frames: %.4f a frame\n", static_cast<long long>(run.calls),
              static_cast<long long>(frames_), perFrame);
}

INSTANTIATE_TEST_SUITE_P(Progress, ReplaySystemCallsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& shown) {
                           return shown.param ? std::string("LineShown") : std::string("NoLine");
                         });

}  // namespace
}  // namespace vantor::test
