// Recent location texts: kept per address, language and tool folder, bounded, and in front of the tools.
#include "location/location_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "location/location.h"
#include "location/lookup_tool.h"
#include "location/tool_folder.h"

namespace vantor {
namespace {

using test::LanguageGuard;
using test::ToolFolder;

constexpr char kFolder[] = "/opt/monitor/iparea";

// What the cache holds for a key, or "(none)".
std::string Kept(LocationCache& cache, bool chinese, const char* address, const char* folder = kFolder) {
  char out[kLocationTextSize];
  return cache.Find(folder, chinese, address, out, sizeof out) ? std::string(out) : "(none)";
}

TEST(LocationCacheTest, TextsAreKeptPerAddressAndLanguage) {
  LocationCache cache(8);
  EXPECT_EQ(Kept(cache, false, "198.19.0.2"), "(none)");
  cache.Keep(kFolder, false, "198.19.0.2", "/Tokyo Japan");
  cache.Keep(kFolder, true, "198.19.0.2", "日本 东京都/Tokyo Japan");
  cache.Keep(kFolder, false, "198.19.0.20", "/");  // a lookup that found nothing is kept as well
  EXPECT_EQ(Kept(cache, false, "198.19.0.2"), "/Tokyo Japan");
  EXPECT_EQ(Kept(cache, true, "198.19.0.2"), "日本 东京都/Tokyo Japan");
  EXPECT_EQ(Kept(cache, false, "198.19.0.20"), "/");
  EXPECT_EQ(Kept(cache, true, "198.19.0.20"), "(none)");
  EXPECT_EQ(Kept(cache, false, "198.19.0.200"), "(none)");
  cache.Keep(kFolder, false, "198.19.0.2", "/Osaka Japan");
  EXPECT_EQ(Kept(cache, false, "198.19.0.2"), "/Osaka Japan");
  EXPECT_EQ(cache.Size(), 3u);
}

TEST(LocationCacheTest, AnotherToolFolderStartsAfresh) {
  LocationCache cache(8);
  cache.Keep(kFolder, false, "198.19.0.2", "/Tokyo Japan");
  EXPECT_EQ(Kept(cache, false, "198.19.0.2", "/elsewhere/iparea"), "(none)");
  EXPECT_EQ(Kept(cache, false, "198.19.0.2"), "(none)");
  EXPECT_EQ(cache.Size(), 0u);
}

TEST(LocationCacheTest, WhenFullTheTextUsedLongestAgoGoes) {
  LocationCache cache(3);
  cache.Keep(kFolder, false, "198.19.0.1", "/one");
  cache.Keep(kFolder, false, "198.19.0.2", "/two");
  cache.Keep(kFolder, false, "198.19.0.3", "/three");
  EXPECT_EQ(Kept(cache, false, "198.19.0.1"), "/one");  // used again: now the second is oldest
  cache.Keep(kFolder, false, "198.19.0.4", "/four");
  EXPECT_EQ(cache.Size(), 3u);
  EXPECT_EQ(Kept(cache, false, "198.19.0.2"), "(none)");
  for (const char* address : {"198.19.0.1", "198.19.0.3", "198.19.0.4"})
    EXPECT_NE(Kept(cache, false, address), "(none)") << address;
  for (int i = 0; i < 100; ++i) cache.Keep(kFolder, i % 2 == 0, ("198.19.1." + std::to_string(i)).c_str(), "/");
  EXPECT_EQ(cache.Size(), 3u);
}

TEST(LocationCacheTest, TextsThatDoNotFitAreNotKept) {
  LocationCache cache(8);
  const std::string longText(kLocationTextSize, 'x');
  const std::string longAddress(kLocationAddressSize, '1');
  cache.Keep(kFolder, false, "198.19.0.2", longText.c_str());
  cache.Keep(kFolder, false, longAddress.c_str(), "/");
  EXPECT_EQ(Kept(cache, false, "198.19.0.2"), "(none)");
  EXPECT_EQ(Kept(cache, false, longAddress.c_str()), "(none)");
  EXPECT_EQ(cache.Size(), 0u);
  // Room for the whole text is required of the reader.
  cache.Keep(kFolder, false, "198.19.0.2", "/Tokyo Japan");
  char small[kLocationTextSize - 1];
  EXPECT_FALSE(cache.Find(kFolder, false, "198.19.0.2", small, sizeof small));
}

TEST(LocationCacheTest, ManyThreadsLookingUpAndKeepingAtOnce) {
  LocationCache cache(16);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 2000; ++i) {
        const std::string address = "198.19.0." + std::to_string((i * 7 + t) % 40);
        char out[kLocationTextSize];
        if (!cache.Find(kFolder, false, address.c_str(), out, sizeof out)) {
          cache.Keep(kFolder, false, address.c_str(), ("/" + address).c_str());
        } else {
          EXPECT_EQ(std::string(out), "/" + address);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(cache.Size(), 16u);
}

// The monitor's own lookup: an address costs its tools once per language and tool folder.
class RecentLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tools_.AddRecordingTool("iparea_Corvane", "Corvane place");
    tools_.AddRecordingTool("iparea_Tallowen", "Tallowen place");
    SetLookupToolFolder(tools_.Path().c_str());
  }
  void TearDown() override { SetLookupToolFolder(nullptr); }

  std::string Area(const char* lang, const char* address) {
    LanguageGuard::Use(lang);
    char out[512];
    return LookUpLocation(out, sizeof out, address);
  }

  LanguageGuard language_;
  ToolFolder tools_;
};

TEST_F(RecentLocationTest, ToolsRunOncePerAddressAndLanguage) {
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Area("en_US.UTF-8", "203.0.113.5"), "/Tallowen place");
  EXPECT_EQ(tools_.CalledNames(), std::vector<std::string>{"iparea_Tallowen"});
  EXPECT_EQ(Area("zh_CN.UTF-8", "203.0.113.5"), "Corvane place/Tallowen place");
  EXPECT_EQ(Area("zh_CN.UTF-8", "203.0.113.5"), "Corvane place/Tallowen place");
  EXPECT_EQ(Area("en_US.UTF-8", "203.0.113.6"), "/Tallowen place");
  EXPECT_EQ(tools_.CalledNames(),
            (std::vector<std::string>{"iparea_Tallowen", "iparea_Corvane", "iparea_Tallowen", "iparea_Tallowen"}));
  // A kept text is cut to each caller's room as a fresh one would be.
  char small[6];
  LanguageGuard::Use("zh_CN.UTF-8");
  EXPECT_STREQ(LookUpLocation(small, sizeof small, "203.0.113.5"), "Corva");
  EXPECT_EQ(tools_.Calls().size(), 4u);
}

TEST_F(RecentLocationTest, AnotherToolFolderRunsItsOwnTools) {
  EXPECT_EQ(Area("en_US.UTF-8", "203.0.113.5"), "/Tallowen place");
  ToolFolder other;
  other.AddRecordingTool("iparea_Tallowen", "other place");
  SetLookupToolFolder(other.Path().c_str());
  EXPECT_EQ(Area("en_US.UTF-8", "203.0.113.5"), "/other place");
  EXPECT_EQ(other.CalledNames(), std::vector<std::string>{"iparea_Tallowen"});
}

}  // namespace
}  // namespace vantor
