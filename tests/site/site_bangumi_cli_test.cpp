// The command line with a bangumi season's address against the fixture
// site's season (测试番剧, eight main episodes, a trailer among the extras,
// the first episode's video redirecting to it)
// serving real streams: the parts a season gives, the unsigned stream
// request, and an episode the viewer may not watch failing alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/site/fixture_site.h"
#include "tests/support/command_line.h"

namespace pindlewick {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::FixtureSite;
using testing::TempDir;
using Strings = std::vector<std::string>;

const std::string kAnnouncement = "这是番剧《测试番剧》，共8集，按集下载。";

CliRun runSeason(const FixtureSite& site, const TempDir& scratch, const std::string& address, int first, int last) {
  fs::create_directories(scratch.path() / "out");
  return testing::runProgram(PINDLEWICK_CLI, scratch,
                             {"--site", site.base(), address, std::to_string(first), std::to_string(last),
                              (scratch.path() / "out").string() + "/"});
}

Strings savedFiles(const TempDir& scratch) {
  Strings names;
  for (const auto& entry : fs::directory_iterator(scratch.path() / "out")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A visitor's episode: 480P, fetched and merged.
Strings savedLines(int part) {
  const std::string n = std::to_string(part) + "P";
  return {"开始解析" + n + "。", "解析" + n + "完成（480P），正在下载。", "正在合并" + n + "。"};
}

TEST(SiteBangumi, AnEpisodeSeasonOrMediaAddressGivesTheSeasonsMainEpisodesInOrder) {
  const std::string addresses[] = {
      "https://www.bilibili.com/bangumi/play/ep340002",  // a later episode: still from the first
      "ss4001",
      "https://www.bilibili.com/bangumi/media/md28220001/",
      "https://www.bilibili.com/video/BV1JP4y1Z79z",  // the first episode's video, which redirects to it
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    const FixtureSite site = testing::siteWithMedia();
    const TempDir scratch;
    const CliRun run = runSeason(site, scratch, address, 1, 2);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    Strings expected = savedLines(1);
    expected.insert(expected.begin() + 1, kAnnouncement);
    for (const std::string& line : savedLines(2)) expected.push_back(line);
    expected.push_back("任务完成。");
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(savedFiles(scratch), (Strings{"P1 第1话 出发.mp4", "P2 第2话 相遇.mp4"}));

    // The season once, then one unsigned bangumi stream request per episode.
    EXPECT_EQ(site.requestsFor("/pgc/view/web/season").size(), 1u);
    EXPECT_TRUE(site.requestsFor("/x/player/wbi/playurl").empty());
    const std::vector<nlohmann::json> streams = site.requestsFor("/pgc/player/web/v2/playurl");
    ASSERT_EQ(streams.size(), 2u);
    for (std::size_t i = 0; i < streams.size(); ++i) {
      EXPECT_EQ(testing::parameterOf(streams[i], "ep_id"), std::to_string(340001 + i));
      for (const auto& [name, value] : {std::pair{"fnval", "4048"}, std::pair{"fnver", "0"}, std::pair{"fourk", "1"},
                                        std::pair{"qn", "127"}, std::pair{"from_client", "BROWSER"},
                                        std::pair{"drm_tech_type", "2"}}) {
        EXPECT_EQ(testing::parameterOf(streams[i], name), value) << name;
      }
      EXPECT_FALSE(testing::parameterOf(streams[i], "w_rid")) << "the bangumi stream request is not signed";
    }
  }
}

TEST(SiteBangumi, AnEpisodeTheViewerMayNotWatchFailsAloneAndAPreviewIsNeverSaved) {
  const FixtureSite site = testing::siteWithMedia();
  const TempDir scratch;
  const CliRun run = runSeason(site, scratch, "ss4001", 3, 8);
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  Strings expected = savedLines(3);
  expected.insert(expected.begin() + 1, kAnnouncement);
  for (const auto& [part, reason] : {std::pair{4, "需要大会员"}, std::pair{5, "所在地区无法观看"},
                                     std::pair{6, "只能看预览"}, std::pair{7, "需要付费"}}) {
    const std::string n = std::to_string(part);
    expected.insert(expected.end(), {"开始解析" + n + "P。", n + "P解析失败：" + reason + "。"});
  }
  for (const std::string& line : savedLines(8)) expected.push_back(line);
  expected.push_back("任务完成。");
  EXPECT_EQ(run.out, expected);
  // The third episode has no long title: its number alone.
  EXPECT_EQ(savedFiles(scratch), (Strings{"P3 第3话.mp4", "P8 第8话 终章.mp4"}));
}

TEST(SiteBangumi, ARangePastTheSeasonsEndSaysHowManyEpisodesItHas) {
  const FixtureSite site;
  const TempDir scratch;
  const CliRun run = runSeason(site, scratch, "ep340001", 9, 10);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, (Strings{"开始解析9P。", kAnnouncement, "共8集。", "任务完成。"}));
  EXPECT_TRUE(site.requestsFor("/pgc/player/web/v2/playurl").empty());
}

}  // namespace
}  // namespace pindlewick
