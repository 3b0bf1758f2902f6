// One run of a helper program from start to first line, on every system.
#include "platform/run_tool.h"

namespace vantor::platform {

ToolRunResult RunToolFirstLine(const char* folder, const char* toolName, const char* argument, char* line,
                               size_t lineSize, int limitMs) {
  if (line == nullptr || lineSize == 0) return ToolRunResult::kNotStarted;
  line[0] = '\0';
  StartedTool run(folder, toolName, argument, limitMs);
  return run.FirstLine(line, lineSize);
}

}  // namespace vantor::platform
