// The live page's token: random, compared whole, kept only in a file no one else may read.
#include "serve/access_token.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/monitor_process.h"

namespace vantor {
namespace {

TEST(AccessTokenTest, EachStartHasItsOwn128RandomBits) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::optional<AccessToken> token = AccessToken::Fresh();
    ASSERT_TRUE(token);
    ASSERT_EQ(token->Text().size(), 32u);
    EXPECT_EQ(token->Text().find_first_not_of("0123456789abcdef"), std::string::npos) << token->Text();
    seen.insert(token->Text());
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(AccessTokenTest, OnlyTheWholeTokenMatches) {
  const AccessToken token = *AccessToken::Fresh();
  const std::string text = token.Text();
  EXPECT_TRUE(token.Matches(text));
  std::string last = text;
  last.back() = last.back() == '0' ? '1' : '0';
  std::string first = text;
  first.front() = first.front() == '0' ? '1' : '0';
  for (const std::string& wrong : {last, first, text.substr(0, 31), text + "0", std::string(), text.substr(1) + "x"})
    EXPECT_FALSE(token.Matches(wrong)) << wrong;
}

TEST(AccessTokenTest, AKeptTokenIsMadeOnceWithMode0600AndReadBackAfterARestart) {
  test::TempDir dir;
  const std::string path = dir.path() + "/token";
  std::string why;
  const std::optional<AccessToken> made = AccessToken::Kept(path, &why);
  ASSERT_TRUE(made) << why;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::optional<AccessToken> again = AccessToken::Kept(path, &why);
  ASSERT_TRUE(again) << why;
  EXPECT_EQ(again->Text(), made->Text());
}

TEST(AccessTokenTest, ATokenFileOthersCouldReadOrALinkOrAnythingButATokenIsRefused) {
  test::TempDir dir;
  const std::string good = dir.path() + "/good";
  { std::ofstream(good) << "0123456789abcdef0123456789abcdef\n"; }
  ASSERT_EQ(chmod(good.c_str(), 0600), 0);
  std::string why;
  ASSERT_TRUE(AccessToken::Kept(good, &why)) << why;

  ASSERT_EQ(chmod(good.c_str(), 0640), 0);
  EXPECT_FALSE(AccessToken::Kept(good, &why));
  EXPECT_NE(why.find("0600"), std::string::npos) << why;
  ASSERT_EQ(chmod(good.c_str(), 0600), 0);

  const std::string link = dir.path() + "/link";
  ASSERT_EQ(symlink(good.c_str(), link.c_str()), 0);
  EXPECT_FALSE(AccessToken::Kept(link, &why));

  const std::string folder = dir.path() + "/folder";
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(AccessToken::Kept(folder, &why));

  for (const std::string content : {"short\n", "0123456789ABCDEF0123456789ABCDEF\n", ""}) {
    const std::string bad = dir.path() + "/bad";
    std::filesystem::remove(bad);
    std::ofstream(bad) << content;
    ASSERT_EQ(chmod(bad.c_str(), 0600), 0);
    EXPECT_FALSE(AccessToken::Kept(bad, &why)) << content;
  }
}

}  // namespace
}  // namespace vantor
