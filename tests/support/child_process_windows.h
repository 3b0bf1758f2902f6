// Starting a program for a test on Windows: a command line quoted the way the C run time splits it,
// handles handed over for its standard input, output and error, a time limit.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace vantor::test {

// The words as one command line that CommandLineToArgvW and the C run time split back into them.
std::wstring QuotedCommandLine(const std::vector<std::string>& words);

// A path the build wrote in POSIX form (/work/...) as Windows names it under wine (Z:\work\...).
std::string WindowsPath(const std::string& path);

// Starts words[0] in workDir (empty: ours) with the environment block env (empty: ours) and the three
// handles, which must be inheritable. False when it could not start.
bool StartChild(const std::vector<std::string>& words, const std::string& workDir, const std::wstring& env,
                HANDLE in, HANDLE out, HANDLE err, PROCESS_INFORMATION* started);

// Waits at most limitMs for the child; at the limit it is ended (exit code 1) and timedOut set. Returns
// its exit code.
int AwaitChild(const PROCESS_INFORMATION& started, int limitMs, bool* timedOut);

// An environment block: this process's own without the variables the monitor's texts depend on (the
// language, colours, time zone, data folder), with the given NAME=value entries put over it.
std::wstring EnvironmentWith(const std::vector<std::string>& entries);

}  // namespace vantor::test
