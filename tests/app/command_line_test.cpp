// The whole job, from the page address to the files, through the command line
// as it ships (its output contract), against a stand-in parse service on
// 127.0.0.1.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/parse_service.h"
#include "tests/support/command_line.h"
#include "tests/support/test_servers.h"

namespace pindlewick {
namespace {

namespace fs = std::filesystem;
using testing::ParseService;
using testing::TempDir;

constexpr std::size_t kMediaSize = testing::kParseServiceMediaSize;
const std::string kPage = "https://www.example.com/video/BV1xx";

using testing::CliRun;

CliRun runCli(const TempDir& scratch, const std::vector<std::string>& arguments,
              const std::string& prefix = "") {
  return testing::runProgram(PINDLEWICK_CLI, scratch, arguments, prefix);
}

TEST(CommandLine, DownloadsTheRangeAndReportsEachPart) {
  // The fourth part's title holds 誠 (D5 5C: a second byte that looks like a backslash)
  // and a Thai letter that code page 936 cannot hold: its "?" is stored full-width.
  ParseService service({"--empty", "2", "--utf8", "3", "--utf8", "4", "--title", "4", "誠 ก 4"});
  TempDir scratch;
  // The folder is used as typed, even with characters code page 936 cannot hold.
  const fs::path folder = scratch.path() / "保存 søren 동영상 🎬";
  fs::create_directory(folder);
  const CliRun run = runCli(scratch, {"--service", service.base(), kPage, "1", "4", folder.string() + "/"});

  const std::vector<std::string> expected = {
      "开始解析1P。", "解析1P完成，正在下载。", "开始解析2P。", "2P解析失败。",
      "开始解析3P。", "解析3P完成，正在下载。", "开始解析4P。", "解析4P完成，正在下载。",
      "任务完成。"};
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.exitStatus, 1) << "part 2 failed";
  EXPECT_EQ(run.err, "汇总：下载 3，失败 1（2P），已完整 0；重试失败的分P：--parts 2\n");
  for (const char* name : {"第1集 教程.mp4", "第3集 教程.mp4", "誠 ？ 4.mp4"}) {
    EXPECT_EQ(fs::file_size(folder / name), kMediaSize) << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

TEST(CommandLine, TraceShowsEveryWriteAndSucceeds) {
  ParseService service;
  TempDir scratch;
  const CliRun run =
      runCli(scratch, {"--trace", "--service", service.base(), kPage, "5", "5", scratch.path().string() + "/"});
  EXPECT_EQ(run.exitStatus, 0);
  ASSERT_GE(run.out.size(), 6u);
  EXPECT_EQ(run.out.front(), "标签5\t开始解析5P。");
  EXPECT_EQ(run.out[1], "标签5\t解析5P完成，正在下载。");
  EXPECT_EQ(run.out[run.out.size() - 3], "进度条1\t100");
  EXPECT_EQ(run.out[run.out.size() - 2], "标签7\t100%");
  EXPECT_EQ(run.out.back(), "标签5\t任务完成。");
  EXPECT_EQ(testing::readFile(scratch.path() / "第5集 教程.mp4"), testing::patternBytes(kMediaSize));
}

TEST(CommandLine, BadAnswersAndUnsafeTitlesFailThePart) {
  ParseService service({"--no-markers", "1", "--title", "2", "../escaped", "--title", "3", ".."});
  TempDir scratch;
  const fs::path folder = scratch.path() / "inside";
  fs::create_directory(folder);
  const CliRun run = runCli(scratch, {"--service", service.base(), kPage, "1", "3", folder.string() + "/"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out[1], "1P解析失败。");
  EXPECT_EQ(run.err, "信息：不能打开本地的文件!\n信息：不能打开本地的文件!\n汇总：下载 0，失败 3（1P 2P 3P），已完整 0；重试失败的分P：--parts 1-3\n");
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(scratch.path() / "escaped.mp4"));
}

TEST(CommandLine, AMissingMediaFileFailsThePartAndCreatesNoFile) {
  // A 404 page is never stored as the video nor counted as downloaded.
  ParseService mediaHost;
  ParseService service({"--link", "1", mediaHost.base() + "/gone/part1.mp4"});
  TempDir scratch;
  const CliRun run = runCli(scratch, {"--service", service.base(), kPage, "1", "2", scratch.path().string() + "/"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "信息：不能打开该URL!\n汇总：下载 1，失败 1（1P），已完整 0；重试失败的分P：--parts 1\n");
  EXPECT_FALSE(fs::exists(scratch.path() / "第1集 教程.mp4"));
  EXPECT_EQ(fs::file_size(scratch.path() / "第2集 教程.mp4"), kMediaSize);
}

TEST(CommandLine, AFileThatFailsToCloseFailsItsPart) {
  ParseService service;
  TempDir scratch;
  // The sanitizers' runtimes want to come first; the preloaded close() is ours.
  const std::string preload = "LD_PRELOAD=" + std::string(PINDLEWICK_CLOSE_FAILS) +
                              " ASAN_OPTIONS=verify_asan_link_order=0";
  const CliRun run = runCli(scratch, {"--service", service.base(), kPage, "1", "2",
                                      scratch.path().string() + "/"}, preload);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "信息：写文件出错!\n信息：写文件出错!\n汇总：下载 0，失败 2（1P 2P），已完整 0；重试失败的分P：--parts 1-2\n");
  EXPECT_EQ(run.out.back(), "任务完成。");
}

TEST(CommandLine, ContinueFinishesWhatAnEarlierRunLeft) {
  TempDir scratch, media;
  testing::writeFile(media.path() / "part1.mp4", testing::patternBytes(kMediaSize));
  testing::NginxServer nginx(media.path());  // answers ranges with 206, or 416 past the end
  testing::PatternServer cutting;
  const fs::path file = scratch.path() / "第1集 教程.mp4";
  const auto runWithLink = [&](const std::string& link, bool continueParts) {
    ParseService service({"--link", "1", link});
    std::vector<std::string> arguments = {"--service", service.base(), kPage, "1", "1",
                                          scratch.path().string() + "/"};
    if (continueParts) arguments.insert(arguments.begin(), "--continue");
    return runCli(scratch, arguments);
  };

  // The first run breaks off after 20000 bytes, which wait beside the file.
  const CliRun cut = runWithLink(cutting.url("/bytes.mp4?size=50000&cut=20000"), false);
  EXPECT_EQ(cut.exitStatus, 1);
  EXPECT_EQ(cut.err, "信息：读文件出错!\n汇总：下载 0，失败 1（1P），已完整 0；重试失败的分P：--parts 1\n");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file.string() + ".part"), 20000u);

  // The next asks for the rest only, and the one after that finds it whole.
  const CliRun resumed = runWithLink(nginx.url("/part1.mp4"), true);
  EXPECT_EQ(resumed.exitStatus, 0);
  EXPECT_EQ(resumed.err, "汇总：下载 1，失败 0，已完整 0\n");
  EXPECT_EQ(testing::readFile(file), testing::patternBytes(kMediaSize));
  const CliRun whole = runWithLink(nginx.url("/part1.mp4"), true);
  EXPECT_EQ(whole.exitStatus, 0);
  EXPECT_EQ(whole.err, "汇总：下载 0，失败 0，已完整 1\n");
  EXPECT_EQ(testing::readFile(file), testing::patternBytes(kMediaSize));
}

TEST(CommandLine, RetriesRecoverFromAServerThatFailsTwice) {
  TempDir scratch;
  const std::string folder = scratch.path().string() + "/";
  {
    ParseService service({"--fail-times", "1", "2"});
    const CliRun run = runCli(scratch, {"--retries", "2", "--service", service.base(), kPage, "1", "1", folder});
    EXPECT_EQ(run.exitStatus, 0);
    const std::vector<std::string> expected = {
        "开始解析1P。", "1P解析失败。", "开始解析1P。", "1P解析失败。",
        "开始解析1P。", "解析1P完成，正在下载。", "任务完成。"};
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "汇总：下载 1，失败 0，已完整 0\n");
    EXPECT_EQ(fs::file_size(scratch.path() / "第1集 教程.mp4"), kMediaSize);
  }
  // One retry is not enough, and a missing page is not worth a retry at all.
  ParseService service({"--fail-times", "1", "2", "--no-markers", "2"});
  const CliRun run = runCli(scratch, {"--retries", "1", "--service", service.base(), kPage, "1", "2", folder});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), "开始解析1P。"), 2);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), "开始解析2P。"), 1);
  EXPECT_EQ(run.err, "汇总：下载 0，失败 2（1P 2P），已完整 0；重试失败的分P：--parts 1-2\n");
}

TEST(CommandLine, APageCutShortFailsItsParseAndIsRetried) {
  // Half the page ends inside this title: read as it arrived, the part
  // would be stored under a few of its characters.
  const std::string title = "长名字" + std::string(230, 'x');
  ParseService service({"--cut-times", "1", "1", "--title", "1", title});
  TempDir scratch;
  const fs::path folder = scratch.path() / "videos";
  fs::create_directory(folder);
  const CliRun run = runCli(scratch, {"--retries", "1", "--service", service.base(), kPage, "1", "1", folder.string() + "/"});
  const std::vector<std::string> expected = {"开始解析1P。", "1P解析失败。", "开始解析1P。", "解析1P完成，正在下载。",
                                             "任务完成。"};
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "汇总：下载 1，失败 0，已完整 0\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_EQ(fs::file_size(folder / testing::utf8Path(title + ".mp4")), kMediaSize);
}

TEST(CommandLine, AnAnswerPastTheLimitFailsItsPartAndTheBatchGoesOn) {
  ParseService service({"--huge", "2"});
  TempDir scratch;
  const CliRun run = runCli(scratch, {"--service", service.base(), kPage, "1", "3", scratch.path().string() + "/"});
  EXPECT_EQ(run.exitStatus, 1);
  const std::vector<std::string> expected = {
      "开始解析1P。", "解析1P完成，正在下载。", "开始解析2P。", "2P解析失败。",
      "开始解析3P。", "解析3P完成，正在下载。", "任务完成。"};
  EXPECT_EQ(run.out, expected);
  EXPECT_FALSE(fs::exists(scratch.path() / "第2集 教程.mp4"));
  EXPECT_EQ(fs::file_size(scratch.path() / "第3集 教程.mp4"), kMediaSize);
}

TEST(CommandLine, AFileSizeLimitFailsEachPartWithAMessageAndTheBatchGoesOn) {
  ParseService service;
  TempDir scratch;
  constexpr std::size_t kLimit = 20000;
  // Without help the limit raises SIGXFSZ, which ends a program (exit 153).
  const CliRun run = runCli(scratch, {"--service", service.base(), kPage, "1", "2", scratch.path().string() + "/"},
                            "prlimit --fsize=" + std::to_string(kLimit));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "信息：写文件出错!\n信息：写文件出错!\n汇总：下载 0，失败 2（1P 2P），已完整 0；重试失败的分P：--parts 1-2\n");
  const std::vector<std::string> expected = {"开始解析1P。", "解析1P完成，正在下载。", "开始解析2P。",
                                             "解析2P完成，正在下载。", "任务完成。"};
  EXPECT_EQ(run.out, expected);
  for (const char* name : {"第1集 教程.mp4", "第2集 教程.mp4"}) {
    EXPECT_FALSE(fs::exists(scratch.path() / name));
    const std::string stored = testing::readFile(scratch.path() / (std::string(name) + ".part"));
    EXPECT_EQ(stored.size(), kLimit) << name;
    EXPECT_TRUE(stored == testing::patternBytes(kLimit)) << name << ": the first bytes, whole";
  }
}

TEST(CommandLine, APartListFetchesThosePartsAndTheSummarySaysHowToFetchTheFailedOnesAgain) {
  // Part 5 fails in passing and is tried again; the others fail for good.
  ParseService service({"--empty", "2", "--fail", "5", "--no-markers", "6", "--empty", "7"});
  TempDir scratch;
  const CliRun run = runCli(scratch, {"--retries", "1", "--service", service.base(), "--parts", "8,1-3,5-7,2",
                                      kPage, scratch.path().string() + "/"});
  const std::vector<std::string> expected = {
      "开始解析1P。", "解析1P完成，正在下载。", "开始解析2P。", "2P解析失败。",
      "开始解析3P。", "解析3P完成，正在下载。", "开始解析5P。", "5P解析失败。",
      "开始解析5P。", "5P解析失败。",  // the retry, written as the first attempt
      "开始解析6P。", "6P解析失败。", "开始解析7P。", "7P解析失败。",
      "开始解析8P。", "解析8P完成，正在下载。", "任务完成。"};
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "汇总：下载 3，失败 4（2P 5P 6P 7P），已完整 0；重试失败的分P：--parts 2,5-7\n");
  for (const char* name : {"第1集 教程.mp4", "第3集 教程.mp4", "第8集 教程.mp4"}) {
    EXPECT_EQ(fs::file_size(scratch.path() / name), kMediaSize) << name;
  }
}

TEST(CommandLine, AMalformedPartListIsAUsageErrorThatAsksNothing) {
  TempDir scratch;
  const std::string nothingListens = "http://127.0.0.1:9";
  for (const char* list : {"", "1,,3", "x", "2-", "7-5", "0"}) {
    const CliRun run = runCli(scratch, {"--service", nothingListens, "--parts", list, kPage, "/tmp/"});
    EXPECT_EQ(run.exitStatus, 2) << list;
    EXPECT_TRUE(run.out.empty()) << list;
    EXPECT_NE(run.err.find("usage: pindlewick-cli"), std::string::npos) << list;
  }
  // LAST needs the site's count of parts; a list takes the place of both numbers.
  EXPECT_EQ(runCli(scratch, {"--service", nothingListens, "--parts", "3-LAST", kPage, "/tmp/"}).exitStatus, 2);
  EXPECT_EQ(runCli(scratch, {"--service", nothingListens, "--parts", "3", kPage, "1", "2", "/tmp/"}).exitStatus, 2);
  EXPECT_EQ(runCli(scratch, {"--service", nothingListens, kPage, "/tmp/", "--parts"}).exitStatus, 2);
}

TEST(CommandLine, ProxyOptionsOverrideTheEnvironment) {
  ParseService service;
  TempDir scratch;
  const testing::Tinyproxy proxy;
  const testing::ReservedPort nothingListens;
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(nothingListens.number());
  const auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--service", service.base(), kPage, "1", "1", scratch.path().string() + "/"});
    return runCli(scratch, arguments, "no_proxy= NO_PROXY= http_proxy=" + deadProxy);
  };
  // The environment's proxy is followed, so the parse request fails already.
  const CliRun followed = run({});
  EXPECT_EQ(followed.exitStatus, 1);
  EXPECT_EQ(followed.out[1], "1P解析失败。");
  EXPECT_EQ(run({"--no-proxy"}).exitStatus, 0);
  EXPECT_EQ(run({"--proxy", proxy.address()}).exitStatus, 0);
  EXPECT_EQ(run({"--proxy", deadProxy, "--no-proxy"}).exitStatus, 2) << "one or the other";
  EXPECT_EQ(fs::file_size(scratch.path() / "第1集 教程.mp4"), kMediaSize);
}

// A manifest line without its wall time, which is checked on its own.
nlohmann::json withoutSeconds(nlohmann::json line) {
  EXPECT_TRUE(line["seconds"].is_number()) << line;
  EXPECT_GE(line["seconds"], 0) << line;
  line.erase("seconds");
  return line;
}

TEST(CommandLine, TheManifestAccountsForEachPartAndKeepsTheLinksQueriesOut) {
  TempDir scratch, media;
  const fs::path folder = scratch.path() / "videos";
  fs::create_directory(folder);
  testing::writeFile(media.path() / "part2.mp4", testing::patternBytes(kMediaSize));
  testing::writeFile(folder / "第2集 教程.mp4", testing::patternBytes(kMediaSize));
  testing::NginxServer nginx(media.path());  // a 416 to a range past a whole file: already complete
  // Every link carries a signature in its query.
  ParseService service({"--link", "2", nginx.url("/part2.mp4?sig=a.b"), "--link", "3", nginx.url("/gone.mp4?sig=a.b"),
                        "--empty", "4"});
  const fs::path manifest = scratch.path() / "parts.jsonl";
  const CliRun run = runCli(scratch, {"--continue", "--manifest", manifest.string(), "--service", service.base(),
                                      kPage, "1", "4", folder.string() + "/"});
  EXPECT_EQ(run.exitStatus, 1);

  const std::vector<nlohmann::json> lines = testing::readJsonLines(manifest);
  ASSERT_EQ(lines.size(), 4u);
  const nlohmann::json expected[] = {
      {{"part", 1}, {"title", "第1集 教程"}, {"file", "第1集 教程.mp4"}, {"outcome", "downloaded"},
       {"bytes", kMediaSize}, {"sha256", testing::sha256OfFile(folder / "第1集 教程.mp4")}, {"quality", nullptr},
       {"host", "127.0.0.1"}},
      {{"part", 2}, {"title", "第2集 教程"}, {"file", "第2集 教程.mp4"}, {"outcome", "already-complete"},
       {"bytes", kMediaSize}, {"sha256", testing::sha256OfFile(folder / "第2集 教程.mp4")}, {"quality", nullptr},
       {"host", "127.0.0.1"}},
      // Resolved, so its name is known; the host is the link's that failed.
      {{"part", 3}, {"title", "第3集 教程"}, {"file", "第3集 教程.mp4"}, {"outcome", "failed: 不能打开该URL!"},
       {"bytes", nullptr}, {"sha256", nullptr}, {"quality", nullptr}, {"host", "127.0.0.1"}},
      {{"part", 4}, {"title", nullptr}, {"file", nullptr}, {"outcome", "failed: 4P解析失败。"},
       {"bytes", nullptr}, {"sha256", nullptr}, {"quality", nullptr}, {"host", nullptr}},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(withoutSeconds(lines[i]), expected[i]);
  EXPECT_TRUE(testing::readFile(folder / "第1集 教程.mp4") == testing::patternBytes(kMediaSize));
  const std::string text = testing::readFile(manifest);
  for (const char* secret : {"sig", "?", "://", "/part2", "/gone"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
  }
}

TEST(CommandLine, AKilledBatchLeavesTheManifestLinesOfThePartsThatEnded) {
  testing::ScriptedServer stalling;
  stalling.script("/stalls.mp4", "", true);  // never answers
  ParseService service({"--link", "2", stalling.url("/stalls.mp4")});
  TempDir scratch;
  const fs::path manifest = scratch.path() / "parts.jsonl";
  {
    testing::ChildProcess cli({PINDLEWICK_CLI, "--manifest", manifest.string(), "--service", service.base(), kPage,
                               "1", "3", scratch.path().string() + "/"});
    for (std::string line = cli.readLine(); line != "解析2P完成，正在下载。"; line = cli.readLine()) {
      ASSERT_FALSE(line.empty()) << "the batch ended before part 2 began to download";
    }
    const std::vector<nlohmann::json> lines = testing::readJsonLines(manifest);
    ASSERT_EQ(lines.size(), 1u) << "part 1's line is written once it ends, part 2's not yet";
    EXPECT_EQ(lines[0]["part"], 1);
    EXPECT_EQ(lines[0]["outcome"], "downloaded");
  }  // the batch is killed here, in part 2's download
  EXPECT_EQ(testing::readJsonLines(manifest).size(), 1u);
}

TEST(CommandLine, AManifestThatCannotBeOpenedIsAUsageErrorThatAsksNothingAndOneNotWrittenIsReported) {
  TempDir scratch;
  const CliRun unopened = runCli(scratch, {"--manifest", (scratch.path() / "no such folder" / "parts.jsonl").string(),
                                           "--service", "http://127.0.0.1:9", kPage, "1", "1", "/tmp/"});
  EXPECT_EQ(unopened.exitStatus, 2);
  EXPECT_TRUE(unopened.out.empty());
  EXPECT_EQ(unopened.err.rfind("pindlewick-cli: cannot open the manifest ", 0), 0u) << unopened.err;

  // A device that takes no byte opens but fails every write; the parts themselves are stored.
  ParseService service;
  const CliRun unwritten = runCli(scratch, {"--manifest", "/dev/full", "--service", service.base(), kPage, "1", "1",
                                            scratch.path().string() + "/"});
  EXPECT_EQ(unwritten.exitStatus, 0);
  EXPECT_EQ(unwritten.err, "汇总：下载 1，失败 0，已完整 0\npindlewick-cli: the manifest /dev/full could not be written in full\n");
}

// A file of 20 MB, over the default's four connections in ranges of 4 MiB and
// more. The first run gets no range from 12 MB on; the next, with
// --continue, asks for nothing the first stored (the server's log shows it).
// One connection asks once, for the whole file.
TEST(CommandLine, ConnectionsShareAFileAndContinueFetchesOnlyWhatIsMissing) {
  TempDir scratch;
  testing::RangeServer server;
  const fs::path file = scratch.path() / "第1集 教程.mp4";
  const std::string size = "size=20000000";
  const auto runWithLink = [&](const std::string& link, std::vector<std::string> options) {
    ParseService service({"--link", "1", link});
    for (const std::string& argument : {service.base(), kPage, std::string("1"), std::string("1"),
                                        scratch.path().string() + "/"}) {
      options.push_back(argument);
    }
    options.insert(options.end() - 5, "--service");
    return runCli(scratch, options);
  };

  const CliRun failed = runWithLink(server.url(size + "&failfrom=12000000"), {});
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_FALSE(fs::exists(file));
  const std::size_t askedFirst = server.rangesAsked().size();
  EXPECT_GE(askedFirst, 5u);  // the first answer looked at, then four connections at least

  const CliRun resumed = runWithLink(server.url(size), {"--continue"});
  EXPECT_EQ(resumed.exitStatus, 0);
  EXPECT_EQ(resumed.err, "汇总：下载 1，失败 0，已完整 0\n");
  EXPECT_TRUE(testing::readFile(file) == testing::patternBytes(20000000));
  const std::vector<std::string> asked = server.rangesAsked();
  ASSERT_GT(asked.size(), askedFirst);
  // What the first run stored ends at 12 MB or later, where the second asks.
  const std::string probe = asked[askedFirst];
  ASSERT_TRUE(probe.starts_with("bytes=") && probe.ends_with("-")) << probe;
  EXPECT_GE(std::stoll(probe.substr(6)), 12000000);
  for (std::size_t i = askedFirst + 1; i < asked.size(); ++i) {
    EXPECT_GE(std::stoll(asked[i].substr(6)), std::stoll(probe.substr(6))) << asked[i];
  }

  fs::remove(file);
  const std::size_t askedBefore = server.rangesAsked().size();
  const CliRun one = runWithLink(server.url(size), {"--connections", "1"});
  EXPECT_EQ(one.exitStatus, 0);
  EXPECT_TRUE(testing::readFile(file) == testing::patternBytes(20000000));
  EXPECT_EQ(server.rangesAsked().size(), askedBefore + 1);
  EXPECT_EQ(server.rangesAsked().back(), "-");

  for (const char* count : {"0", "17", "four", ""}) {
    EXPECT_EQ(runCli(scratch, {"--connections", count, "--service", "http://127.0.0.1:9", kPage, "1", "1", "/tmp/"})
                  .exitStatus,
              2)
        << count;
  }
}

TEST(CommandLine, UsageAndEmptyRanges) {
  TempDir scratch;
  const CliRun usage = runCli(scratch, {"only", "three", "arguments"});
  EXPECT_EQ(usage.exitStatus, 2);
  EXPECT_NE(usage.err.find("usage: pindlewick-cli"), std::string::npos);
  EXPECT_EQ(runCli(scratch, {"--bogus", kPage, "1", "2", "/tmp/"}).exitStatus, 2);
  // Two sources of parts: which one the user meant is not for the program to guess.
  const CliRun both = runCli(scratch, {"--service", "http://127.0.0.1:9", "--site", "http://127.0.0.1:9", kPage, "1",
                                       "1", "/tmp/"});
  EXPECT_EQ(both.exitStatus, 2);
  EXPECT_TRUE(both.out.empty());

  // First number above the last: nothing is asked, and the batch is done.
  const CliRun empty = runCli(scratch, {"--service", "http://127.0.0.1:9", kPage, "3", "2", "/tmp/"});
  EXPECT_EQ(empty.exitStatus, 0);
  EXPECT_EQ(empty.out, std::vector<std::string>{"任务完成。"});
}

}  // namespace
}  // namespace pindlewick
