// The live check, pointed at the fixture site instead of the real one: what
// a user with internet would read, and nothing of the links beyond hosts.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/site/fixture_site.h"
#include "tests/support/command_line.h"

namespace pindlewick {
namespace {

using testing::CliRun;
using testing::FixtureSite;
using testing::TempDir;

const std::string kAddress = "https://www.bilibili.com/video/BV17x411w7KC/";

// The streams --formats marks as chosen, without the mark.
std::vector<std::string> chosenByFormats(const FixtureSite& site, const TempDir& scratch) {
  const CliRun formats = testing::runProgram(
      PINDLEWICK_CLI, scratch, {"--site", site.base(), "--formats", kAddress, "2", "2", scratch.path().string() + "/"});
  EXPECT_EQ(formats.exitStatus, 0) << formats.err;
  std::vector<std::string> chosen;
  for (const std::string& line : formats.out) {
    if (line.starts_with("* ")) chosen.push_back(line.substr(2));
  }
  return chosen;
}

TEST(LiveCheck, PrintsTheChosenStreamsWithTheirHostsOnly) {
  const FixtureSite site;
  const TempDir scratch;
  const CliRun check = testing::runProgram(PINDLEWICK_LIVE_CHECK, scratch, {"--site", site.base(), kAddress, "2"});
  ASSERT_EQ(check.exitStatus, 0) << check.err;

  const std::string host = site.base().substr(std::string("http://").size());
  const std::vector<std::string> chosen = chosenByFormats(site, scratch);
  ASSERT_EQ(chosen.size(), 2u);  // a video and a sound
  for (const std::string& stream : chosen) {
    const std::string expected = "chosen " + stream + ", host " + host + ", ";
    EXPECT_TRUE(std::any_of(check.out.begin(), check.out.end(),
                            [&](const std::string& line) { return line.starts_with(expected); }))
        << expected;
  }
  // The links are signed and may name the user: only their hosts are shown.
  for (const std::string& line : check.out) {
    EXPECT_EQ(line.find(".m4s"), std::string::npos) << line;
    EXPECT_EQ(line.find('?'), std::string::npos) << line;
  }
}

TEST(LiveCheck, SaysWhatAListsPartsAreAndWhichOneItWouldFetch) {
  const struct {
    const char* address;
    const char* part;
    const char* announcement;
    const char* fetched;
  } cases[] = {
      {"https://space.bilibili.com/4242/lists/9001?type=season", "2", "这是合集《课程合集》，共5集，按集下载。",
       "part 2 of 5: P2 第二课 实战 - 上.mp4"},
      {"https://space.bilibili.com/4242/lists/77?type=series", "1", "这是视频列表《旧视频列表》，共4集，按集下载。",
       "part 1 of 4: P1 最早的视频.mp4"},
      {"https://www.bilibili.com/bangumi/play/ep340002", "2", "这是番剧《测试番剧》，共8集，按集下载。",
       "part 2 of 8: P2 第2话 相遇.mp4"},
  };
  const FixtureSite site;
  for (const auto& c : cases) {
    const TempDir scratch;
    const CliRun check = testing::runProgram(PINDLEWICK_LIVE_CHECK, scratch, {"--site", site.base(), c.address, c.part});
    ASSERT_EQ(check.exitStatus, 0) << c.address << check.err;
    ASSERT_GE(check.out.size(), 2u) << c.address;
    EXPECT_EQ(check.out[0], c.announcement);
    EXPECT_EQ(check.out[1], c.fetched);
  }
}

}  // namespace
}  // namespace pindlewick
