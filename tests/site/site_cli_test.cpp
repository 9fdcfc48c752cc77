// The command line in built-in mode, as it ships, against the fixture site:
// the files and names a user gets, and how a batch ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/site/fixture_site.h"
#include "tests/support/command_line.h"

namespace pindlewick {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::FixtureSite;
using testing::TempDir;

const std::string kTwelveParts = "https://www.bilibili.com/video/BV17x411w7KC/?p=5";
const std::string kProblems = "BV1y7411Q7Eq";

// The progressive MP4, whose bytes the fixture's CDN makes up; the DASH
// streams' tests run the program themselves.
CliRun runCli(const FixtureSite& site, const TempDir& scratch, const std::string& address, int first,
              int last) {
  return testing::runProgram(PINDLEWICK_CLI, scratch,
                             {"--site", site.base(), "--progressive", address, std::to_string(first), std::to_string(last),
                              scratch.path().string() + "/"});
}

// What the fixture's CDN serves for a part: byte i is (cid + i) % 251.
std::string partBytes(int cid) {
  std::string bytes(static_cast<std::size_t>(20000 + cid % 1000), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((cid + i) % 251);
  return bytes;
}

TEST(SiteCommandLine, DownloadsARangeUnderTheSiteNamesWithTheCdnHeaders) {
  const FixtureSite site;
  const TempDir scratch;
  const CliRun run = runCli(site, scratch, kTwelveParts, 1, 3);

  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> expected = {
      "开始解析1P。", "解析1P完成（1080P），正在下载。", "开始解析2P。", "解析2P完成（1080P），正在下载。",
      "开始解析3P。", "解析3P完成（1080P），正在下载。", "任务完成。"};
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "汇总：下载 3，失败 0，已完整 0\n");
  EXPECT_EQ(testing::readFile(scratch.path() / "P01 开始.mp4"), partBytes(5000));
  EXPECT_EQ(testing::readFile(scratch.path() / "P02 第二集： 安装／配置？.mp4"), partBytes(5001));
  EXPECT_EQ(testing::readFile(scratch.path() / "P03 第三集 安装.mp4"), partBytes(5002));
  // The CDN refuses a download without the site's Referer: it never had to.
  const std::vector<nlohmann::json> media = site.requestsFor("/cdn/5000.mp4");
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0]["headers"]["referer"], "https://www.bilibili.com/");
}

TEST(SiteCommandLine, StopsAfterTheLastPartOrSaysHowManyThereAre) {
  const FixtureSite site;
  const TempDir scratch;
  const CliRun tail = runCli(site, scratch, kTwelveParts, 11, 116);
  EXPECT_EQ(tail.exitStatus, 0) << tail.err;
  EXPECT_EQ(tail.out.back(), "任务完成。");
  EXPECT_EQ(tail.err, "汇总：下载 2，失败 0，已完整 0\n");
  EXPECT_TRUE(fs::exists(scratch.path() / "P12 结尾.mp4"));
  EXPECT_EQ(site.requestsFor("/x/player/wbi/playurl").size(), 2u);

  const CliRun past = runCli(site, scratch, kTwelveParts, 20, 30);
  EXPECT_EQ(past.exitStatus, 1);
  EXPECT_EQ(past.out, (std::vector<std::string>{"开始解析20P。", "视频只有12个分P。", "任务完成。"}));
}

TEST(SiteCommandLine, APartListGoesOnToTheVideosLastPart) {
  const FixtureSite site;
  const TempDir scratch;
  const CliRun run = testing::runProgram(
      PINDLEWICK_CLI, scratch,
      {"--site", site.base(), "--progressive", "--parts", "11-LAST,2", kTwelveParts, scratch.path().string() + "/"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "汇总：下载 3，失败 0，已完整 0\n");
  const std::vector<std::string> expected = {
      "开始解析2P。", "解析2P完成（1080P），正在下载。", "开始解析11P。", "解析11P完成（1080P），正在下载。",
      "开始解析12P。", "解析12P完成（1080P），正在下载。", "任务完成。"};
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(site.requestsFor("/x/player/wbi/playurl").size(), 3u);
}

TEST(SiteCommandLine, ABackupLinkServesWhenTheFirstIsDeadWithoutAMessage) {
  const FixtureSite site;
  const TempDir scratch;
  const CliRun run = runCli(site, scratch, kProblems, 10, 10);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "汇总：下载 1，失败 0，已完整 0\n");
  EXPECT_EQ(testing::readFile(scratch.path() / "P10 主链接失效.mp4"), partBytes(7009));
}

TEST(SiteCommandLine, AFileShortOfTheSizeTheSiteAnnouncedIsNotStored) {
  const FixtureSite site({"--size-off"});
  const TempDir scratch;
  const CliRun run = runCli(site, scratch, kTwelveParts, 1, 1);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "信息：读文件出错!\n汇总：下载 0，失败 1（1P），已完整 0；重试失败的分P：--parts 1\n");
  EXPECT_FALSE(fs::exists(scratch.path() / "P01 开始.mp4"));
}

TEST(SiteCommandLine, EachRefusalSaysWhyAndRiskControlEndsTheBatch) {
  const FixtureSite site;
  const TempDir scratch;
  const CliRun run = runCli(site, scratch, kProblems, 2, 9);
  EXPECT_EQ(run.exitStatus, 1);
  const std::vector<std::string> expected = {
      "开始解析2P。", "2P解析失败：只有音视频分离的流，没有MP4。",
      "开始解析3P。", "3P解析失败：视频被分成了3段。",
      "开始解析4P。", "4P解析失败：站点答复HTTP状态503。",
      "开始解析5P。", "5P解析失败：站点的答复无法读取。",
      "开始解析6P。", "6P解析失败：视频不存在。",
      "开始解析7P。", "站点拒绝了请求（风控），请稍后再试。",
      "任务完成。"};
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "汇总：下载 0，失败 6（2P 3P 4P 5P 6P 7P），已完整 0；重试失败的分P：--parts 2-7\n");

  const CliRun nothing = runCli(site, scratch, "no video here", 1, 3);
  EXPECT_EQ(nothing.exitStatus, 1);
  EXPECT_EQ(nothing.out, (std::vector<std::string>{"开始解析1P。", "地址没有指向视频。", "任务完成。"}));
}

TEST(SiteCommandLine, TheManifestNamesQualityAndHostButNoCookieOrSignedLink) {
  const FixtureSite site;
  const TempDir scratch;
  const fs::path manifest = scratch.path() / "parts.jsonl";
  const auto run = [&](std::vector<std::string> options) {
    options.insert(options.end(), {"--site", site.base(), "--progressive", "--manifest", manifest.string(), kProblems,
                                   scratch.path().string() + "/"});
    return testing::runProgram(PINDLEWICK_CLI, scratch, options);
  };
  // Part 7 meets risk control, which ends the batch before part 10.
  EXPECT_EQ(run({"--parts", "1,7,10"}).exitStatus, 1);
  std::vector<nlohmann::json> lines = testing::readJsonLines(manifest);
  ASSERT_EQ(lines.size(), 2u);
  const fs::path file = scratch.path() / "P01 正常.mp4";
  ASSERT_TRUE(lines[0]["seconds"].is_number());
  lines[0].erase("seconds");
  lines[1].erase("seconds");
  const nlohmann::json downloaded = {
      {"part", 1}, {"title", "正常"}, {"file", "P01 正常.mp4"}, {"outcome", "downloaded"},
      {"bytes", partBytes(7000).size()}, {"sha256", testing::sha256OfFile(file)}, {"quality", 80},
      {"host", "127.0.0.1"}};
  EXPECT_EQ(lines[0], downloaded);
  const nlohmann::json refused = {
      {"part", 7}, {"title", nullptr}, {"file", nullptr}, {"outcome", "failed: 站点拒绝了请求（风控），请稍后再试。"},
      {"bytes", nullptr}, {"sha256", nullptr}, {"quality", nullptr}, {"host", nullptr}};
  EXPECT_EQ(lines[1], refused);

  // The requests carried the site's cookies and the link a signed query; none of it is in the manifest.
  const std::vector<nlohmann::json> media = site.requestsFor("/cdn/7000.mp4");
  ASSERT_EQ(media.size(), 1u);
  EXPECT_NE(media[0]["query"].get<std::string>().find("upsig="), std::string::npos);
  EXPECT_FALSE(media[0]["headers"].contains("cookie")) << "the site's cookies never go to the CDN";
  const std::vector<nlohmann::json> streams = site.requestsFor("/x/player/wbi/playurl");
  ASSERT_FALSE(streams.empty());
  EXPECT_NE(streams[0]["headers"].value("cookie", "").find("buvid3="), std::string::npos);
  const std::string text = testing::readFile(manifest);
  for (const char* secret : {"buvid", "FIXTURE", "upsig", "f1x7ure", "deadline", "w_rid", "?", "://", "/cdn"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
  }

  // The next run finds the file whole; the manifest is this run's alone.
  EXPECT_EQ(run({"--continue", "--parts", "1"}).exitStatus, 0);
  lines = testing::readJsonLines(manifest);
  ASSERT_EQ(lines.size(), 1u);
  lines[0].erase("seconds");
  nlohmann::json complete = downloaded;
  complete["outcome"] = "already-complete";
  EXPECT_EQ(lines[0], complete);
}

CliRun runFormats(const FixtureSite& site, const TempDir& scratch, std::vector<std::string> options) {
  std::vector<std::string> arguments = {"--site", site.base(), "--formats"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  for (const std::string& positional : {kTwelveParts, std::string("1"), std::string("3"),
                                        scratch.path().string() + "/out/"}) {
    arguments.push_back(positional);
  }
  return testing::runProgram(PINDLEWICK_CLI, scratch, arguments);
}

// Every stream the fixture offers, as --formats shows it, unmarked.
std::vector<std::string> offeredStreams() {
  return {
      "  video 80 1080P avc 1920x1080 29.412 2000000",  "  video 80 1080P hevc 1920x1080 29.412 900000",
      "  video 80 1080P av1 1920x1080 29.412 800000",   "  video 64 720P avc 1280x720 30.000 1600000",
      "  video 64 720P hevc 1280x720 30.000 720000",    "  video 64 720P av1 1280x720 30.000 640000",
      "  video 32 480P avc 852x480 30.000 800000",      "  video 32 480P hevc 852x480 30.000 360000",
      "  video 32 480P av1 852x480 30.000 320000",      "  audio 30216 AAC aac - - 67000",
      "  audio 30280 AAC aac - - 329376",               "  audio 30232 AAC aac - - 132000",
      "  audio 30250 Dolby ec-3 - - 448000",            "  audio 30251 Hi-Res flac - - 1411000",
  };
}

std::vector<std::string> markedAt(std::initializer_list<std::size_t> chosen) {
  std::vector<std::string> lines = offeredStreams();
  for (std::size_t line : chosen) lines[line][0] = '*';
  return lines;
}

TEST(SiteCommandLine, FormatsListsTheFirstPartsStreamsAndMarksTheChoiceWithoutDownloading) {
  const FixtureSite site;
  const TempDir scratch;
  const CliRun defaults = runFormats(site, scratch, {});
  EXPECT_EQ(defaults.exitStatus, 0) << defaults.err;
  EXPECT_EQ(defaults.out, markedAt({0, 10}));
  EXPECT_EQ(defaults.err, "");

  const CliRun chosen = runFormats(site, scratch, {"--quality", "720P", "--codec", "hevc", "--audio", "best"});
  EXPECT_EQ(chosen.exitStatus, 0) << chosen.err;
  EXPECT_EQ(chosen.out, markedAt({4, 13}));

  const CliRun byNumber = runFormats(site, scratch, {"--quality", "32", "--codec", "av1,h264"});
  EXPECT_EQ(byNumber.out, markedAt({8, 10}));

  // One stream request for each run, for the first part, and nothing fetched.
  const std::vector<nlohmann::json> playurls = site.requestsFor("/x/player/wbi/playurl");
  ASSERT_EQ(playurls.size(), 3u);
  EXPECT_NE(playurls[0]["query"].get<std::string>().find("cid=5000&"), std::string::npos);
  EXPECT_NE(playurls[0]["query"].get<std::string>().find("fnval=4048&"), std::string::npos);
  for (const nlohmann::json& request : site.requests()) {
    EXPECT_FALSE(request["path"].get<std::string>().starts_with("/dash")) << request["path"];
  }
  EXPECT_FALSE(fs::exists(scratch.path() / "out"));
}

TEST(SiteCommandLine, StreamOptionsThatCannotBeUsed) {
  const FixtureSite site;
  const TempDir scratch;
  const std::vector<std::vector<std::string>> wrong = {
      {"--quality", "best"}, {"--quality", "0"}, {"--codec", "vp9"}, {"--audio", "loud"}, {"--quality"},
      {"--service", site.base()}, {"--progressive", "--codec", "hevc"}, {"--progressive", "--audio", "best"},
  };
  for (const std::vector<std::string>& options : wrong) {
    const CliRun run = runFormats(site, scratch, options);
    EXPECT_EQ(run.exitStatus, 2) << options[0];
    EXPECT_TRUE(run.out.empty()) << options[0];
  }
  EXPECT_TRUE(site.requestsFor("/x/player/wbi/playurl").empty());
}


// Collections: the parts of a batch are the collection's episodes, each
// episode's parts in turn; the fixture's has three episodes in two
// sections, the middle one of three parts (cids 9100, 9200-9202, 9300).
const std::string kFirstOfCollection = "https://www.bilibili.com/video/BV1Zs411o7bC";
const std::string kThreePartEpisode = "BV1Zs411o7bk";

std::vector<std::string> progressiveLines(int parts) {
  std::vector<std::string> lines;
  for (int part = 1; part <= parts; ++part) {
    const std::string n = std::to_string(part);
    lines.insert(lines.end(), {"开始解析" + n + "P。", "解析" + n + "P完成（1080P），正在下载。"});
  }
  lines.push_back("任务完成。");
  return lines;
}

TEST(SiteCommandLine, ACollectionByAMembersAddressOrItsOwnGivesItsEpisodesPartsInOrder) {
  const std::string addresses[] = {
      kFirstOfCollection,
      "https://space.bilibili.com/4242/channel/collectiondetail?sid=9001",
      "https://space.bilibili.com/4242/lists/9001?type=season",
  };
  const std::pair<const char*, int> files[] = {
      {"P1 第一课 入门.mp4", 9100},     {"P2 第二课 实战 - 上.mp4", 9200}, {"P3 第二课 实战 - 中.mp4", 9201},
      {"P4 第二课 实战 - 下.mp4", 9202}, {"P5 第三课 总结.mp4", 9300},
  };
  for (const std::string& address : addresses) {
    const FixtureSite site;
    const TempDir scratch;
    const CliRun run = runCli(site, scratch, address, 1, 99);
    EXPECT_EQ(run.exitStatus, 0) << address << run.err;
    std::vector<std::string> expected = progressiveLines(5);
    expected.insert(expected.begin() + 1, "这是合集《课程合集》，共5集，按集下载。");
    EXPECT_EQ(run.out, expected) << address;
    EXPECT_EQ(run.err, "汇总：下载 5，失败 0，已完整 0\n") << address;
    for (const auto& [name, cid] : files) EXPECT_TRUE(testing::readFile(scratch.path() / name) == partBytes(cid)) << name;
    // The collection once (its list, then one member's view), and the one
    // episode of several parts its part list.
    const bool ownAddress = address != kFirstOfCollection;
    EXPECT_EQ(site.requestsFor("/x/polymer/web-space/seasons_archives_list").size(), ownAddress ? 1u : 0u);
    EXPECT_EQ(site.requestsFor("/x/web-interface/view").size(), 1u) << address;
    const std::vector<nlohmann::json> partLists = site.requestsFor("/x/player/pagelist");
    ASSERT_EQ(partLists.size(), 1u) << address;
    EXPECT_EQ(testing::parameterOf(partLists[0], "bvid"), kThreePartEpisode);
    EXPECT_EQ(site.requestsFor("/x/player/wbi/playurl").size(), 5u);
  }
}

TEST(SiteCommandLine, AVideoOfSeveralPartsOrOneAskedForAloneKeepsItsOwnParts) {
  const FixtureSite site;
  const struct {
    std::vector<std::string> options;
    std::string address;
    std::vector<std::string> files;
  } cases[] = {
      {{"--video-only"}, kFirstOfCollection, {"第一课 入门.mp4"}},
      {{}, kThreePartEpisode, {"P1 上.mp4", "P2 中.mp4", "P3 下.mp4"}},
      {{"--video-only"}, kThreePartEpisode, {"P1 上.mp4", "P2 中.mp4", "P3 下.mp4"}},
  };
  for (const auto& c : cases) {
    const TempDir scratch;
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--site", site.base(), "--progressive", c.address, "1", "9",
                                       scratch.path().string() + "/"});
    const CliRun run = testing::runProgram(PINDLEWICK_CLI, scratch, arguments);
    EXPECT_EQ(run.exitStatus, 0) << c.address << run.err;
    EXPECT_EQ(run.out, progressiveLines(static_cast<int>(c.files.size()))) << c.address;
    for (const std::string& name : c.files) EXPECT_TRUE(fs::exists(scratch.path() / name)) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(c.files.size() + 2))  // and the program's stdout and stderr
        << c.address;
  }
}

TEST(SiteCommandLine, ARangePastACollectionsEndOrAListTheSiteDoesNotKnowEndsTheBatch) {
  const FixtureSite site;
  const TempDir scratch;
  const CliRun past = runCli(site, scratch, kFirstOfCollection, 6, 9);
  EXPECT_EQ(past.exitStatus, 1);
  EXPECT_EQ(past.out, (std::vector<std::string>{"开始解析6P。", "这是合集《课程合集》，共5集，按集下载。", "共5集。",
                                                "任务完成。"}));

  // A collection or series the site does not know.
  for (const char* unknown : {"https://space.bilibili.com/4242/lists/9002?type=season",
                              "https://space.bilibili.com/4242/lists/78?type=series"}) {
    const CliRun none = runCli(site, scratch, unknown, 1, 3);
    EXPECT_EQ(none.exitStatus, 1) << unknown;
    EXPECT_EQ(none.out, (std::vector<std::string>{"开始解析1P。", "视频不存在。", "任务完成。"})) << unknown;
  }
  EXPECT_TRUE(site.requestsFor("/x/player/wbi/playurl").empty());
}

TEST(SiteCommandLine, ASeriesGivesItsVideosPartsOldestFirst) {
  const std::string addresses[] = {
      "https://space.bilibili.com/4242/channel/seriesdetail?sid=77&ctype=0",
      "https://space.bilibili.com/4242/lists/77?type=series",
  };
  const std::pair<const char*, int> files[] = {
      {"P1 最早的视频.mp4", 9400}, {"P2 第二个视频 - 前半.mp4", 9500}, {"P3 第二个视频 - 后半.mp4", 9501},
      {"P4 最新的视频.mp4", 9600},
  };
  for (const std::string& address : addresses) {
    const FixtureSite site;
    const TempDir scratch;
    const CliRun run = runCli(site, scratch, address, 1, 99);
    EXPECT_EQ(run.exitStatus, 0) << address << run.err;
    std::vector<std::string> expected = progressiveLines(4);
    expected.insert(expected.begin() + 1, "这是视频列表《旧视频列表》，共4集，按集下载。");
    EXPECT_EQ(run.out, expected) << address;
    for (const auto& [name, cid] : files) EXPECT_TRUE(testing::readFile(scratch.path() / name) == partBytes(cid)) << name;
    // Its name once, its list page by page (the fixture's pages hold two),
    // and each video's parts once.
    EXPECT_EQ(site.requestsFor("/x/series/series").size(), 1u);
    EXPECT_EQ(site.requestsFor("/x/series/archives").size(), 2u);
    EXPECT_EQ(site.requestsFor("/x/player/pagelist").size(), 3u);
    EXPECT_TRUE(site.requestsFor("/x/web-interface/view").empty());
  }
}

}  // namespace
}  // namespace pindlewick
