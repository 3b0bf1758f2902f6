// A Windows PC without Npcap: what needs live capture says where to get it and ends with status 1; what
// reads files works with the capture library built in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/capture_file.h"
#include "support/program_run.h"

namespace vantor::test {
namespace {

const std::filesystem::path kGolden = std::filesystem::path(__FILE__).parent_path() / "../data/golden";

TEST(NpcapMissingTest, LiveCaptureAndTheAdapterListSayWhereToGetNpcap) {
  struct Case {
    std::vector<std::string> args;
    std::string language;
    std::string says;
  };
  const Case cases[] = {
      {{"-D"}, "LANG=C", "Npcap is not installed: capturing on Windows needs it. Install Npcap from https://npcap.com"},
      {{}, "LANG=C", "Npcap is not installed: capturing on Windows needs it. Install Npcap from https://npcap.com"},
      {{"-i", "Ethernet"}, "LANG=C", "Install Npcap from https://npcap.com"},
      {{"-D"}, "LC_ALL=zh_CN.UTF-8", "请从 https://npcap.com 下载并安装 Npcap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "a live start" : c.args[0]);
    TempDir dir;
    ProgramSetting setting;
    setting.extraEnv = {c.language};
    const ProgramRun run = RunMonitorProgram(c.args, dir.path(), 30000, setting);
    ASSERT_TRUE(run.finished) << "the monitor waited or crashed without Npcap";
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(FileIn(dir, "matchlog.csv")));
  }
}

TEST(NpcapMissingTest, ACaptureFileIsAnalysedWithTheBuiltInLibrary) {
  TempDir dir;
  std::filesystem::copy_file(kGolden / "matches.pcap", FileIn(dir, "matches.pcap"));
  const ProgramRun run = RunMonitorProgram({"-r", "matches.pcap"}, dir.path());
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find("Npcap"), std::string::npos) << run.err;
  // A new log starts with the mark that makes Excel read it as UTF-8.
  EXPECT_EQ(ReadWholeFile(FileIn(dir, "matchlog.csv")),
            "\xEF\xBB\xBF" + ReadWholeFile((kGolden / "expected_matchlog.csv").string()));
}

}  // namespace
}  // namespace vantor::test
