// Stand-ins on Windows for the lookup tool runner and the program's folder until their Windows sides
// land: every tool counts as not started, and the folder is the working folder.
#include "platform/executable_folder.h"
#include "platform/run_tool.h"

#include <cstdio>

namespace vantor::platform {

ToolRunResult RunToolFirstLine(const char*, const char*, const char*, char* line, size_t lineSize, int) {
  if (lineSize > 0) line[0] = '\0';
  return ToolRunResult::kNotStarted;
}

StartedTool::StartedTool(const char*, const char*, const char*, int) {}

StartedTool::~StartedTool() = default;

ToolRunResult StartedTool::FirstLine(char* line, size_t lineSize) {
  if (lineSize > 0) line[0] = '\0';
  return ToolRunResult::kNotStarted;
}

char* ExecutableFolder(char* out, size_t outSize) {
  std::snprintf(out, outSize, ".");
  return out;
}

}  // namespace vantor::platform
