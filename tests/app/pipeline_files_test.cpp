// What a part leaves on disk: the stored file is replaced only by a whole
// one, --continue trusts only what the server confirms, two batches never
// write one file, and the row counts the whole file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/pipeline.h"
#include "download/sha256.h"
#include "tests/app/fixed_links.h"
#include "tests/app/parse_service.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_servers.h"

namespace pindlewick {
namespace {

namespace fs = std::filesystem;
using testing::FixedLinks;
using testing::NginxServer;
using testing::ParseService;
using testing::PatternServer;
using testing::patternBytes;
using testing::readFile;
using testing::ScriptedServer;
using testing::TempDir;
using testing::writeFile;

// Our servers are on loopback; a proxy set for the machine must not catch them.
class PartFiles : public ::testing::Test {
 protected:
  // Runs before each test and clears every proxy variable the transfers might read, upper and
  // lower case.
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      testing::setEnvironmentVariable(name, nullptr);
    }
  }

  // A window on the scratch folder that calls back when a message is shown.
  class Window : public testing::RecordingWindow {
   public:
    // Called after the message is recorded, with the recorded event text.
    std::function<void(const std::string&)> onMessage;
    void showMessage(TextView message, TextView caption) override {
      RecordingWindow::showMessage(message, caption);
      // Lets a test act at the moment of a message, while the batch is still paused at it.
      if (onMessage) onMessage(events.back());
    }
  };

  Window window() const {
    Window shown;
    // Part 1 only, saved into the scratch folder with a trailing slash.
    shown.editBoxes = {"https://www.example.com/video/BV1xx", "1", "1", scratch.path().string() + "/"};
    return shown;
  }
  // Returns sorted names, so a leftover file such as a .part shows up in comparisons.
  std::vector<std::string> filesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir scratch;
  // Every part in these tests is stored under this name, which linksTo sets.
  const fs::path target = scratch.path() / "part.mp4";
};

FixedLinks linksTo(const std::string& url, std::vector<std::string> backups = {}) {
  // One main link plus any backups, stored as "part.mp4".
  PartLinks links{Text(url), {}, "part.mp4", false, {}};
  for (const std::string& backup : backups) links.backupLinks.push_back(Text(backup));
  return FixedLinks(links);
}

// Keeps only the events of shown messages, which start with "信息：".
std::vector<std::string> messagesOf(const std::vector<std::string>& events) {
  std::vector<std::string> messages;
  std::copy_if(events.begin(), events.end(), std::back_inserter(messages),
               [](const std::string& event) { return event.starts_with("信息："); });
  return messages;
}

std::string sha256Of(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.finishHex();
}

// The percentages the row showed, as numbers.
std::vector<double> percentagesOf(const std::vector<std::string>& events) {
  std::vector<double> shown;
  for (const std::string& event : events) {
    // Takes the events of the percentage label. stod reads the leading number and ignores what
    // follows it.
    if (event.starts_with("标签7 ")) shown.push_back(std::stod(event.substr(std::string("标签7 ").size())));
  }
  return shown;
}

TEST_F(PartFiles, ABrokenDownloadLeavesTheStoredFileAndItsRetryContinuesThePart) {
  ScriptedServer server;
  const std::string body = patternBytes(1000);
  // The head announces 1000 bytes with an ETag, but only the first 400 are sent before the
  // connection closes.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nETag: \"v1\"\r\nConnection: close\r\n\r\n";
  server.script("/media.mp4", head + body.substr(0, 400));
  ParseService service({"--title", "1", "part", "--link", "1", server.url("/media.mp4")});
  writeFile(target, "an older, complete file");

  Window shown = window();
  std::string storedWhenBroken;
  // At the break's message, the target must still hold the older file. The server is then
  // rescripted to answer with a 206 for bytes 400 to 999.
  shown.onMessage = [&](const std::string&) {
    storedWhenBroken = readFile(target);
    server.script("/media.mp4", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 400-999/1000\r\n"
                                "Content-Length: 600\r\nConnection: close\r\n\r\n" + body.substr(400));
  };
  // One retry, which continues from the 400 bytes already received.
  const BatchSummary summary = runBatch(shown, service.source(), {.retries = 1});

  EXPECT_EQ(storedWhenBroken, "an older, complete file") << "the target was written before the body was whole";
  EXPECT_EQ(summary.downloaded, std::vector<int>{1});
  EXPECT_TRUE(readFile(target) == body);
  EXPECT_EQ(filesInFolder(), std::vector<std::string>{"part.mp4"});
  const std::vector<std::string> requests = server.requests();
  // Exactly two requests. The first has no Range. The second asks from byte 400 on, guarded by
  // If-Range with the first answer's ETag.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].find("Range"), std::string::npos) << requests[0];
  EXPECT_NE(requests[1].find("bytes=400-\r\n"), std::string::npos) << requests[1];
  EXPECT_NE(requests[1].find("\r\nIf-Range: \"v1\"\r\n"), std::string::npos) << requests[1];
}

TEST_F(PartFiles, ContinueTrustsOnlyWhatTheServerConfirms) {
  struct Case {
    const char* name;
    std::string stored;                   // the target before; none when empty
    std::string leftOver;                 // a .part of an earlier run; none when empty
    PartOutcome outcome;
  };
  // The resource the server holds. Every case must end with exactly these bytes.
  const std::string full = patternBytes(50000);
  const Case cases[] = {
      {"the whole file", full, "", PartOutcome::alreadyComplete},
      // The server's 416 names a total other than the file's size.
      {"a larger file", full + std::string(10000, 'x'), "", PartOutcome::downloaded},
      {"a beginning", full.substr(0, 20000), "", PartOutcome::downloaded},
      // Nothing tells which resource the leftover bytes came from.
      {"a part without what it belongs to", "", std::string(20000, 'y'), PartOutcome::downloaded},
  };
  TempDir root;
  writeFile(root.path() / "video.mp4", full);
  NginxServer nginx(root.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scratch folder is emptied so each case starts only with its own files.
    for (const auto& entry : fs::directory_iterator(scratch.path())) fs::remove(entry.path());
    if (!c.stored.empty()) writeFile(target, c.stored);
    if (!c.leftOver.empty()) writeFile(target.string() + ".part", c.leftOver);
    FixedLinks resolver = linksTo(nginx.url("/video.mp4"));
    Window shown = window();

    // With resume set, stored bytes are kept only when the server's answer confirms them. Digest
    // asks for the file's SHA-256 in the result.
    const PartResult result = processPart(shown, resolver, "", 1, {.resume = true, .digest = true});

    EXPECT_EQ(result.outcome, c.outcome);
    // Every case ends with the full file and no leftover .part.
    EXPECT_TRUE(readFile(target) == full);
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"part.mp4"});
    // What a record of the batch needs of the stored file.
    EXPECT_EQ(result.fileName, "part.mp4");
    EXPECT_EQ(result.bytes, 50000);
    // The size and digest are those of the whole stored file, even when nothing new was fetched.
    EXPECT_EQ(result.sha256, sha256Of(full));
    EXPECT_EQ(messagesOf(shown.events), std::vector<std::string>{});
  }
}

TEST_F(PartFiles, AnAnswerThatDoesNotCompleteTheFileFailsToBeRetried) {
  struct Case {
    const char* name;
    std::string answer;
    bool resume;
  };
  const std::string body = patternBytes(1000);
  // Builds a reply whose Content-Length matches its content. The third case is written by hand so
  // that it can announce 1000 bytes and send none.
  const auto raw = [](const std::string& status, const std::string& fields, const std::string& content) {
    return "HTTP/1.1 " + status + "\r\n" + fields + "Content-Length: " + std::to_string(content.size()) +
           "\r\nConnection: close\r\n\r\n" + content;
  };
  const Case cases[] = {
      {"a 206 capped short of the end",
       raw("206 Partial Content", "Content-Range: bytes 400-499/1000\r\n", body.substr(400, 100)), true},
      {"a 206 of a part to a request without a range",
       raw("206 Partial Content", "Content-Range: bytes 0-99/1000\r\n", body.substr(0, 100)), false},
      {"an empty 200 that announced a length",
       "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server;
    // The part of an earlier attempt the 206 must complete.
    if (c.resume) {
      // A 200 cut off after 400 bytes leaves the part that the 206 case then continues.
      server.script("/media.mp4", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" +
                                      body.substr(0, 400));
      FixedLinks first = linksTo(server.url("/media.mp4"));
      Window before = window();
      processPart(before, first, "", 1);
    }
    server.script("/media.mp4", c.answer);
    FixedLinks resolver = linksTo(server.url("/media.mp4"));
    Window shown = window();

    // Each answer leaves the file incomplete, so the part fails and is marked worth retrying.
    const PartResult result = processPart(shown, resolver, "", 1, {.resume = c.resume});

    EXPECT_EQ(result.outcome, PartOutcome::downloadFailed);
    EXPECT_TRUE(result.worthRetrying);
    EXPECT_EQ(messagesOf(shown.events), std::vector<std::string>{"信息： 读文件出错!"});
    // A failed part leaves no target file behind.
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST_F(PartFiles, TheRowCountsTheWholeFileWhenAPartIsContinued) {
  const std::string full = patternBytes(50000);
  TempDir root;
  writeFile(root.path() / "video.mp4", full);
  NginxServer nginx(root.path());
  PatternServer broken;
  // A link that breaks off partway, so the part must be finished from elsewhere.
  const std::string brokenLink = broken.url("/bytes?size=50000&cut=20000");
  // The part is finished either by a backup link within one processPart call, or by a later call
  // with resume.
  for (const bool byBackup : {true, false}) {
    SCOPED_TRACE(byBackup ? "a backup link continues" : "a retry continues");
    fs::remove(target);
    Window shown = window();
    PartResult result;
    if (byBackup) {
      FixedLinks resolver = linksTo(brokenLink, {nginx.url("/video.mp4")});
      result = processPart(shown, resolver, "", 1, {.digest = true});
    } else {
      FixedLinks first = linksTo(brokenLink);
      Window before = window();
      processPart(before, first, "", 1);
      FixedLinks resolver = linksTo(nginx.url("/video.mp4"));
      result = processPart(shown, resolver, "", 1, {.resume = true, .digest = true});
    }
    EXPECT_EQ(result.outcome, PartOutcome::downloaded);
    EXPECT_TRUE(readFile(target) == full);
    // The digest and the row count the bytes from the broken transfer as well as the rest.
    EXPECT_EQ(result.sha256, sha256Of(full)) << "the digest covers the bytes an earlier transfer stored";
    const std::vector<double> shares = percentagesOf(shown.events);
    ASSERT_FALSE(shares.empty());
    // No percentage goes above 100, and the last one is exactly 100.
    EXPECT_LE(*std::max_element(shares.begin(), shares.end()), 100.0);
    EXPECT_EQ(shares.back(), 100.0);
  }
}

// Two batches of one window that would write the same file: the second is
// started while the first holds its transfer at its first block, and runs
// until it ends.
TEST_F(PartFiles, ABatchNeverWritesAFileAnotherBatchIsWriting) {
  ParseService first;
  ParseService second;
  // Runs atFirstBlock on the first progress write only. std::exchange clears it before the call.
  class HoldingWindow : public Window {
   public:
    std::function<void()> atFirstBlock;
    void setProgressBar(int position) override {
      Window::setProgressBar(position);
      if (atFirstBlock) std::exchange(atFirstBlock, nullptr)();
    }
  };
  HoldingWindow one;
  one.editBoxes = window().editBoxes;
  Window two = window();
  // The second batch covers parts 1 to 2, so its part 1 is the same file the first batch is
  // writing.
  two.editBoxes[static_cast<std::size_t>(EditBox::lastPart)] = "2";
  BatchSummary secondSummary;
  one.atFirstBlock = [&] {
    // The second batch runs on its own thread and is joined while the first batch's thread waits
    // in the callback. The first therefore holds its file for the whole second batch.
    std::thread batch([&] { secondSummary = runBatch(two, second.source()); });
    batch.join();
  };

  const BatchSummary firstSummary = runBatch(one, first.source());

  EXPECT_EQ(firstSummary.downloaded, std::vector<int>{1});
  // The second batch fails part 1 with a message and still downloads part 2.
  EXPECT_EQ(secondSummary.failed, std::vector<int>{1});
  EXPECT_EQ(secondSummary.downloaded, std::vector<int>{2});
  EXPECT_EQ(messagesOf(two.events), std::vector<std::string>{"信息： 另一个下载任务正在写入该文件!"});
  // Part 1 holds the first batch's bytes whole, so the second batch did not write into it.
  EXPECT_TRUE(readFile(scratch.path() / testing::utf8Path("第1集 教程.mp4")) ==
              patternBytes(testing::kParseServiceMediaSize));
  EXPECT_TRUE(readFile(scratch.path() / testing::utf8Path("第2集 教程.mp4")) ==
              patternBytes(testing::kParseServiceMediaSize));
}

}  // namespace
}  // namespace pindlewick
