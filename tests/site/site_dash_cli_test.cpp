// The command line in built-in mode with DASH, its default, against the
// fixture site serving real streams: which streams it fetches and how, what
// it says, and that the merged file holds every packet of the streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/site/fixture_site.h"
#include "tests/support/command_line.h"
#include "tests/support/media_samples.h"

namespace pindlewick {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::FixtureSite;
using testing::TempDir;
using Strings = std::vector<std::string>;

// The fixture video whose parts the cases pick by number: in the table part 1 downloads normally,
// part 11 serves a dead preferred video and part 12 an encrypted stream.
const std::string kProblems = "BV1y7411Q7Eq";

// Each test gets its own scratch folder; the program writes into its out subfolder, which the
// table-driven tests empty between cases.
class SiteDash : public ::testing::Test {
 protected:
  // Appends the site's base address, the video address, the part number twice and the output
  // folder with a trailing slash to the given options. It first makes sure the folder exists,
  // since callers may have removed it.
  CliRun run(const FixtureSite& site, Strings options, const std::string& address, int part) const {
    fs::create_directories(folder_);
    options.insert(options.end(), {"--site", site.base(), address, std::to_string(part), std::to_string(part),
                                   folder_.string() + "/"});
    return testing::runProgram(PINDLEWICK_CLI, scratch_, options);
  }
  // Lists the files the run left in the output folder, sorted so the comparison does not depend on
  // directory iteration order.
  Strings filesInFolder() const {
    Strings names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path file(const std::string& name) const { return folder_ / name; }

  TempDir scratch_;
  // Initialised from scratch_, which is declared first and so is constructed first; swapping the
  // two declarations would read an unconstructed member.
  fs::path folder_ = scratch_.path() / "out";
};

// The CDN's requests, the streams' paths in order, each with the site's
// Referer and no cookie.
Strings streamsFetched(const FixtureSite& site) {
  // The prefix test also keeps /dash-peer and /dash-backup paths, so a fallback through several
  // links shows up as several entries.
  Strings paths;
  for (const nlohmann::json& request : site.requests()) {
    const std::string path = request["path"];
    if (!path.starts_with("/dash")) continue;
    paths.push_back(path);
    // A missing Referer reads as the empty string and so fails the comparison.
    EXPECT_EQ(request["headers"].value("referer", ""), "https://www.bilibili.com/") << path;
    EXPECT_FALSE(request["headers"].contains("cookie")) << "a cookie went to the CDN: " << path;
  }
  return paths;
}

// Gives the byte size of a sample file, which is the offset a resume request starts from.
std::uintmax_t sampleSize(const std::string& name) { return fs::file_size(testing::mediaSample(name)); }

// These are the four standard-output lines of a part that succeeds; for part 11 the prefix is 11P.
Strings statusLines(int part, const std::string& quality) {
  const std::string n = std::to_string(part) + "P";
  return {"开始解析" + n + "。", "解析" + n + "完成（" + quality + "），正在下载。", "正在合并" + n + "。", "任务完成。"};
}

TEST_F(SiteDash, FetchesTheChosenStreamsAndMergesEveryPacketOfThem) {
  const struct {
    const char* what;
    Strings options;
    std::string address;
    int part;
    std::string fileName, quality;
    Strings fetched;
    const char *video, *audio;  // the samples the fixture serves; no audio: a silent video
  } cases[] = {
      {"default: 1080P AVC, the AAC of highest bandwidth", {}, kProblems, 1, "P01 正常.mp4", "1080P",
       {"/dash-peer/7000-80-7.m4s", "/dash/7000-30280-0.m4s"}, "h264", "aac"},
      {"--quality 720P", {"--quality", "720P"}, kProblems, 1, "P01 正常.mp4", "720P",
       {"/dash/7000-64-7.m4s", "/dash/7000-30280-0.m4s"}, "h264", "aac"},
      {"--codec hevc", {"--codec", "hevc"}, kProblems, 1, "P01 正常.mp4", "1080P",
       {"/dash/7000-80-12.m4s", "/dash/7000-30280-0.m4s"}, "hevc", "aac"},
      {"--codec av1 --audio best: Hi-Res, the highest bandwidth", {"--codec", "av1", "--audio", "best"}, kProblems,
       1, "P01 正常.mp4", "1080P", {"/dash/7000-80-13.m4s", "/dash/7000-30251-0.m4s"}, "av1", "flac"},
      {"every link of the chosen video dead: the next codec", {}, kProblems, 11, "P11 首选视频流失效.mp4", "1080P",
       {"/dash-peer/7010-80-7.m4s", "/dash-backup/7010-80-7.m4s", "/dash/7010-80-7.m4s", "/dash/7010-80-12.m4s",
        "/dash/7010-30280-0.m4s"},
       "hevc", "aac"},
      {"a silent video: one track", {}, "BV1L9Uoa9EUx", 1, "静音视频.mp4", "1080P", {"/dash-peer/8000-80-7.m4s"},
       "h264", nullptr},
  };
  // A new fixture per case keeps its request log to this run, and clearing the folder leaves only
  // this case's merged file to list.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const FixtureSite site = testing::siteWithMedia();
    fs::remove_all(folder_);
    const CliRun cli = run(site, test.options, test.address, test.part);

    EXPECT_EQ(cli.exitStatus, 0) << cli.err;
    EXPECT_EQ(cli.out, statusLines(test.part, test.quality));
    // Standard error holds only the summary line, so any warning would fail the case.
    EXPECT_EQ(cli.err, "汇总：下载 1，失败 0，已完整 0\n");
    // The paths are compared in order: for part 11 the three links of the AVC video fail in turn
    // before the HEVC video and then the audio are fetched.
    EXPECT_EQ(streamsFetched(site), test.fetched);
    // Stops the case before the packet checks, which would open a file that is not there.
    ASSERT_EQ(filesInFolder(), Strings{test.fileName});
    const fs::path merged = file(test.fileName);
    // The merged file's first video stream, and below its first audio stream, must hold the same
    // packets as the samples the fixture served.
    testing::expectSamePackets(testing::mediaSample(test.video), merged, "v:0");
    if (test.audio) {
      testing::expectSamePackets(testing::mediaSample(test.audio), merged, "a:0");
    } else {
      EXPECT_TRUE(testing::packets(merged, "a:0").empty());
    }
  }
}

TEST_F(SiteDash, ProgressiveAsksForTheSingleMp4AndStoresIt) {
  const FixtureSite site = testing::siteWithMedia();
  const CliRun cli = run(site, {"--progressive"}, kProblems, 1);

  EXPECT_EQ(cli.exitStatus, 0) << cli.err;
  const std::vector<nlohmann::json> playurls = site.requestsFor("/x/player/wbi/playurl");
  ASSERT_EQ(playurls.size(), 1u);
  // The trailing ampersand makes the match exact, so a value such as 16 would not pass.
  EXPECT_NE(playurls[0]["query"].get<std::string>().find("fnval=1&"), std::string::npos) << playurls[0]["query"];
  EXPECT_EQ(streamsFetched(site), Strings{});
  ASSERT_EQ(filesInFolder(), Strings{"P01 正常.mp4"});
  EXPECT_EQ(site.requestsFor("/cdn/7000.mp4").size(), 1u);
  EXPECT_EQ(fs::file_size(file("P01 正常.mp4")), 20000u);
}

TEST_F(SiteDash, AnEncryptedStreamFailsThePartAndNothingIsStored) {
  const FixtureSite site = testing::siteWithMedia();
  const CliRun cli = run(site, {}, kProblems, 12);

  EXPECT_EQ(cli.exitStatus, 1);
  // Guards the indexing below: the failure line is second to last with the closing line after it,
  // whatever was printed before.
  ASSERT_GE(cli.out.size(), 2u);
  EXPECT_EQ(cli.out[cli.out.size() - 2], "12P解析失败：视频流已加密，无法保存。");
  EXPECT_EQ(cli.out.back(), "任务完成。");
  EXPECT_FALSE(fs::exists(file("P12 加密.mp4")));
}

// Every link of each AAC stream cut once: the part fails with the video
// stored and the audio's part left by the last stream tried (30216). The
// next run (--continue) or a retry checks the video and fetches the audio
// chosen first (30280) again: a part left by another stream is never continued.
TEST_F(SiteDash, AStreamCutShortIsCheckedOrFetchedAgainAndThenMerged) {
  Strings cuts;
  for (const char* path : {"/dash/7000-30280-0.m4s", "/dash-backup/7000-30280-0.m4s", "/dash/7000-30232-0.m4s",
                           "/dash/7000-30216-0.m4s", "/dash-backup/7000-30216-0.m4s"}) {
    cuts.insert(cuts.end(), {"--cut", path, "1"});
  }
  // The same cuts meet two recoveries. With no retries the part fails and a second run with
  // --continue finishes it; with one retry the first run finishes it.
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "--retries 1" : "--continue");
    const FixtureSite site = testing::siteWithMedia(cuts);
    fs::remove_all(folder_);
    CliRun cli = run(site, {"--retries", retry ? "1" : "0"}, kProblems, 1);
    if (!retry) {
      EXPECT_EQ(cli.exitStatus, 1);
      EXPECT_EQ(cli.err, "信息：读文件出错!\n汇总：下载 0，失败 1（1P），已完整 0；重试失败的分P：--parts 1\n");
      EXPECT_FALSE(fs::exists(file("P01 正常.mp4")));
      // The second run uses the same fixture as the failed run, so the request counts below take
      // in both runs.
      cli = run(site, {"--continue"}, kProblems, 1);
    }
    EXPECT_EQ(cli.exitStatus, 0) << cli.err;
    EXPECT_EQ(cli.out.back(), "任务完成。");
    // The stored video is only checked.
    const std::vector<nlohmann::json> video = site.requestsFor("/dash-peer/7000-80-7.m4s");
    ASSERT_EQ(video.size(), 2u);
    // The second video request asks for bytes from the stored length on, bytes=N- for an N-byte
    // sample, so the complete file is only confirmed, not fetched again.
    EXPECT_EQ(video[1]["headers"].value("range", ""), "bytes=" + std::to_string(sampleSize("h264")) + "-");
    const std::vector<nlohmann::json> audio = site.requestsFor("/dash/7000-30280-0.m4s");
    ASSERT_EQ(audio.size(), 2u);
    // There is no Range: the audio bytes on disk came from 30216, so 30280 is fetched from the
    // start.
    EXPECT_EQ(audio[1]["headers"].value("range", ""), "");
    ASSERT_EQ(filesInFolder(), Strings{"P01 正常.mp4"});
    testing::expectSamePackets(testing::mediaSample("h264"), file("P01 正常.mp4"), "v:0");
    testing::expectSamePackets(testing::mediaSample("aac"), file("P01 正常.mp4"), "a:0");
  }
}

}  // namespace
}  // namespace pindlewick
