// CreateProcessW with its standard output and error in files of the working folder, a limit on the wait,
// then the two files read back.
#include <windows.h>
#include <io.h>

#include "support/capture_file.h"
#include "support/program_run.h"
#include "support/child_process_windows.h"
#include "platform/wide_text.h"

namespace vantor::test {
namespace {

HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(platform::WideText(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramRun RunMonitorProgram(const std::vector<std::string>& args, const std::string& workDir, int limitMs,
                             const ProgramSetting& setting) {
  ProgramRun run;
  // A console's output needs a pseudo-console, which wine does not offer the way a test can read it.
  if (setting.outputToTerminal) return run;
  const std::string outPath = workDir + "/.stdout";
  const std::string errPath = workDir + "/.stderr";
  std::vector<std::string> words{WindowsPath(VANTOR_BINARY)};
  if (setting.colourAlways) words.push_back("--color=always");
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> env{"TZ=UTC", "LANG=C"};
  env.insert(env.end(), setting.extraEnv.begin(), setting.extraEnv.end());

  const HANDLE in = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = InheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = INVALID_HANDLE_VALUE;
  bool ownErr = true;
  if (setting.errFd >= 0) {
    HANDLE given = reinterpret_cast<HANDLE>(_get_osfhandle(setting.errFd));
    SetHandleInformation(given, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    err = given;
    ownErr = false;
  } else {
    err = InheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
  }
  PROCESS_INFORMATION started{};
  const bool began = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                     StartChild(words, workDir, EnvironmentWith(env), in, out, err, &started);
  if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (ownErr && err != INVALID_HANDLE_VALUE) CloseHandle(err);
  if (began) {
    run.status = AwaitChild(started, limitMs, &run.timedOut);
    run.finished = !run.timedOut;
  }
  run.out = ReadWholeFile(outPath);
  run.err = ReadWholeFile(errPath);
  DeleteFileW(platform::WideText(outPath).c_str());
  DeleteFileW(platform::WideText(errPath).c_str());
  return run;
}

}  // namespace vantor::test
