// Finding the machine's one location data folder: the variable, data beside the tools, the user's, the machine's.
#include "location/location_data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "location/tool_folder.h"
#include "platform/data_folder.h"

namespace vantor {
namespace {

using test::ToolFolder;
using test::VariableGuard;

struct FolderCase {
  const char* label;
  bool variableSet;
  bool dataBesideTools;
  bool userFolderHasData;
  const char* expected;  // "variable", "tools", "user" or "machine"
};

TEST(LocationDataFolder, FirstPlaceThatHoldsDataInOrder) {
  const FolderCase cases[] = {
      {"the variable wins over everything", true, true, true, "variable"},
      {"data beside the tools, from older set-ups", false, true, true, "tools"},
      {"the user's folder", false, false, true, "user"},
      {"the machine's folder otherwise", false, false, false, "machine"},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.label);
    ToolFolder base;
    const std::string tools = base.Path();
    const std::string home = base.Base() + "/home";
#if defined(_WIN32)
    const std::string user = home + "\\VantorOpponent\\";
    VariableGuard homeVariable("LOCALAPPDATA", home.c_str());
#else
    const std::string user = home + "/.local/share/vantoropponent/";
    VariableGuard xdg("XDG_DATA_HOME", nullptr);
    VariableGuard homeVariable("HOME", home.c_str());
#endif
    std::filesystem::create_directories(user);
    if (c.dataBesideTools) ToolFolder::WriteFile(tools + "/" + kCityIpv4File, "x");
    if (c.userFolderHasData) ToolFolder::WriteFile(user + kDataSourcesFile, "city p 1 2026-01-01\n");
    VariableGuard variable(kLocationDataVariable, c.variableSet ? "/chosen/data" : nullptr);

    const std::string expected = std::string(c.expected) == "variable" ? "/chosen/data/"
                                 : std::string(c.expected) == "tools"  ? tools + "/"
                                 : std::string(c.expected) == "user"   ? user
                                                                       : platform::MachineDataFolder();
    EXPECT_EQ(LocationDataFolder(tools), expected);
  }
}

#if defined(_WIN32)
TEST(LocationDataFolder, WindowsFoldersComeFromTheProgramDataAndLocalAppDataVariables) {
  {
    VariableGuard local("LOCALAPPDATA", "C:\\Users\\player\\AppData\\Local");
    EXPECT_EQ(UserLocationDataFolder(), "C:\\Users\\player\\AppData\\Local\\VantorOpponent\\");
    VariableGuard machine("ProgramData", "D:\\Shared\\");
    EXPECT_EQ(platform::MachineDataFolder(), "D:\\Shared\\VantorOpponent\\");
  }
  VariableGuard local("LOCALAPPDATA", nullptr);
  EXPECT_EQ(UserLocationDataFolder(), "");
  VariableGuard variable(kLocationDataVariable, "");  // set but empty counts as not set
  EXPECT_EQ(LocationDataFolder(""), platform::MachineDataFolder());
}
#else
TEST(LocationDataFolder, UserFolderFollowsTheXdgRules) {
  {
    VariableGuard xdg("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(UserLocationDataFolder(), "/data/home/vantoropponent/");
  }
  {
    VariableGuard xdg("XDG_DATA_HOME", "relative/ignored");
    VariableGuard home("HOME", "/home/player");
    EXPECT_EQ(UserLocationDataFolder(), "/home/player/.local/share/vantoropponent/");
  }
  {
    VariableGuard xdg("XDG_DATA_HOME", nullptr);
    VariableGuard home("HOME", nullptr);
    EXPECT_EQ(UserLocationDataFolder(), "");
    VariableGuard variable(kLocationDataVariable, "");  // set but empty counts as not set
    EXPECT_EQ(LocationDataFolder(""), kMachineLocationDataFolder);
  }
}
#endif

}  // namespace
}  // namespace vantor
