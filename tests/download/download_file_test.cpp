/*
 * Tests the single-connection download and the helpers it relies on: Content-Range parsing,
 * SHA-256, file claims, 64-bit local file I/O and elapsed-time counts. Most tests run through the
 * DownloadTest fixture. Its download() call takes a URL, a target and options such as the continue
 * flag and an expected size. It returns an Outcome with the result code, the messages shown in the
 * window, the progress reports and the details of the stored file. Across these tests a failure
 * leaves the target exactly as it was, and only a finished download removes the part and its
 * record.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "download/content_range.h"
#include "download/download.h"
#include "download/file_claim.h"
#include "download/local_file.h"
#include "download/part_file.h"
#include "download/sha256.h"
#include "download/transfer_counts.h"
#include "http/http_request.h"
#include "http/trusted_authorities.h"
#include "tests/download/download_test_fixture.h"
#include "text/codepage.h"

namespace pindlewick {
namespace {

namespace fs = std::filesystem;
using testing::DownloadTest;
using testing::NginxServer;
using testing::Outcome;
using testing::expectBlocksCover;
using testing::sha256Of;
using testing::PatternServer;
using testing::ScriptedServer;
using testing::patternBytes;
using testing::readFile;
using testing::writeFile;

using Report = ProgressReport;

// Elapsed time is now minus start, taken with 32-bit wraparound. The third case crosses the signed
// limit and still reads 1. Equal stamps read as 10, not 0.
TEST(TransferCountsTest, ElapsedWrapsAndNeverReadsZero) {
  struct Case {
    int start, now, elapsed;
  };
  const Case cases[] = {
      {1000, 1250, 250}, {5, 5, 10}, {2147483647, -2147483648, 1}, {-1, 4, 5}, {-20, -5, 15}};
  // Streaming the start makes a failing case identify itself without a SCOPED_TRACE.
  for (const Case& c : cases) EXPECT_EQ(elapsedSince(c.start, c.now), c.elapsed) << c.start;
}

// The body is served by nginx with a Content-Length, so every report carries the full length of
// 100000, and the part is gone once the target is stored.
TEST_F(DownloadTest, StoresAStaticFileBlockByBlockWithItsLength) {
  testing::TempDir root;
  writeFile(root.path() / "video.mp4", patternBytes(100000));
  NginxServer nginx(root.path());

  const Outcome outcome = download(nginx.url("/video.mp4"));

  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(outcome.window.empty());
  EXPECT_EQ(readFile(file), patternBytes(100000));
  expectBlocksCover(outcome, 0, 100000);
  for (const Report& report : outcome.reports) EXPECT_EQ(report.fileLength, 100000);
  EXPECT_EQ(outcome.details.size, 100000);
  EXPECT_EQ(outcome.details.sha256, sha256Of(patternBytes(100000)));
  EXPECT_FALSE(fs::exists(part));
}

// What --continue finds on disk, and what it makes of it against a server
// that knows ranges, validators and If-Range. The leftover bytes differ from
// the resource's, so the stored file shows which of them it was built from.
TEST_F(DownloadTest, ContinuesOnlyWhatTheServerProvesWholeOrTheSame) {
  constexpr std::int64_t kSize = 100000;
  const std::string full = patternBytes(kSize);
  // The leftover is 'y' bytes, unlike the pattern, so a stored file that begins with 30000 'y's
  // shows that the part was continued rather than fetched again.
  const std::string leftover(30000, 'y');
  using Result = DownloadResult::Outcome;
  struct Case {
    const char* name;
    std::optional<std::string> target;
    std::optional<std::string> part;
    std::optional<PartOrigin> origin;
    Result outcome;
    std::string expectedTarget;
    // Reports start at firstTotal when the download continues from there. The first case starts at
    // 30000, so its reports must cover 30000 to 100000.
    std::int64_t firstTotal = 0;  // where the reports start counting
    // Zero, as in every case but the last, imposes no size. The last case expects one byte less
    // than the served 100000.
    std::int64_t expectedSize = 0;
  };
  // The part's record holds the total and the If-Range validator. A record naming another total, a
  // stale validator, another resource or no record at all makes the download fetch the whole file.
  // Only the first case keeps the part's bytes.
  const Case cases[] = {
      {"a part of the same total continues", {}, leftover, PartOrigin{kSize, ""}, Result::stored,
       leftover + full.substr(30000), 30000},
      {"a part of another total starts over", {}, leftover, PartOrigin{kSize + 1, ""}, Result::stored, full},
      {"a part of a changed resource starts over", {}, leftover, PartOrigin{kSize, "\"stale\""}, Result::stored,
       full},
      {"a part of what the caller names another resource starts over", {}, leftover, PartOrigin{kSize, "", "30216"},
       Result::stored, full},
      {"a part nothing vouches for starts afresh", {}, leftover, std::nullopt, Result::stored, full},
      {"a whole part is only moved", {}, full, PartOrigin{kSize, ""}, Result::stored, full},
      {"a part longer than its total starts afresh", {}, full + "z", PartOrigin{kSize, ""}, Result::stored, full},
      {"a whole target is already complete", full, {}, {}, Result::alreadyComplete, full},
      // 416 with "bytes */100000" to a range from 100001.
      {"a larger target is fetched afresh", full + "z", {}, {}, Result::stored, full},
      {"a beginning of the target is never appended to", leftover, {}, {}, Result::stored, full},
      {"a target of another size than expected stays", full, {}, {}, Result::failed, full, 0, kSize - 1},
  };
  testing::TempDir root;
  writeFile(root.path() / "video.mp4", full);
  NginxServer nginx(root.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from nothing on disk and a nullopt record, so what one case leaves behind
    // cannot decide the next.
    for (const fs::path& path : {file, part}) fs::remove(path);
    keepOrigin(part, std::nullopt);
    if (c.target) writeFile(file, *c.target);
    if (c.part) writeFile(part, *c.part);
    if (c.origin) keepOrigin(part, c.origin);

    const Outcome outcome = download(nginx.url("/video.mp4"), {file, true, c.expectedSize});

    EXPECT_EQ(outcome.details.outcome, c.outcome);
    EXPECT_TRUE(readFile(file) == c.expectedTarget);
    // A size mismatch fails as worth retrying and keeps the existing target; none of the later
    // checks apply to it.
    if (c.outcome == Result::failed) {
      EXPECT_EQ(outcome.window, std::vector<std::string>{"信息： 读文件出错!"});
      EXPECT_TRUE(outcome.details.worthRetrying);
      continue;
    }
    EXPECT_TRUE(outcome.window.empty());
    // After success the folder holds exactly one entry, the target, with neither the part nor its
    // record beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(outcome.details.size, kSize);
    EXPECT_EQ(outcome.details.sha256, sha256Of(c.expectedTarget));
    // A target found whole is not fetched again, so it yields no reports to check.
    if (outcome.reports.empty()) continue;
    expectBlocksCover(outcome, c.firstTotal, kSize - c.firstTotal);
    EXPECT_EQ(outcome.reports.front().fileLength, kSize);
  }
}

// The /echo path answers with the request it received, so the stored file is the request text
// itself.
TEST_F(DownloadTest, SendsTheFixedHeadBlockAndTheRangeLines) {
  struct Case {
    // Every case writes a 1000-byte part, so any Range asked for starts at byte 1000. With no
    // record the part is not trusted and no Range is sent.
    std::optional<PartOrigin> origin;  // of a part of 1000 bytes
    std::vector<std::string> rangeLines;
  };
  const Case cases[] = {{std::nullopt, {}},
                        {PartOrigin{5000, ""}, {"Range:bytes=1000-"}},
                        {PartOrigin{5000, "\"v1\""}, {"Range:bytes=1000-", "If-Range: \"v1\""}},
                        {PartOrigin{5000, "Tue, 01 Oct 2024 10:00:00 GMT"},
                         {"Range:bytes=1000-", "If-Range: Tue, 01 Oct 2024 10:00:00 GMT"}}};
  const std::vector<std::string> fixedLines = {
      "Accept: */*",
      "Accept-Language: zh-cn",
      "Accept-Encoding: gzip, deflate",
      "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)",
      "Pragma: no-cache"};
  PatternServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rangeLines.empty() ? "no part" : c.rangeLines.back());
    fs::remove(file);
    writeFile(part, std::string(1000, 'y'));
    keepOrigin(part, c.origin);
    // The true asks the download to continue whatever it finds.
    ASSERT_EQ(download(server.url("/echo"), true).result, 0);

    const std::string request = readFile(file);
    EXPECT_EQ(request.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << request;
    for (const std::string& line : fixedLines) {
      // Each fixed line is searched between CRLFs, so a header whose value merely contains the
      // line's text does not match.
      const auto at = request.find("\r\n" + line + "\r\n");
      EXPECT_NE(at, std::string::npos) << line;
      const auto name = line.substr(0, line.find(':') + 1);
      // The search starts at at + 2, the start of the found line itself, so only a later line with
      // the same name can match. That catches a header sent twice.
      EXPECT_EQ(request.find("\r\n" + name, at + 2), std::string::npos) << "twice: " << name;
    }
    EXPECT_EQ(request.find("\r\nRange") != std::string::npos, !c.rangeLines.empty());
    // If-Range is expected only when the record has a validator, either an entity tag or a date.
    // With an empty validator only Range is sent.
    EXPECT_EQ(request.find("\r\nIf-Range") != std::string::npos, c.rangeLines.size() == 2);
    for (const std::string& line : c.rangeLines) {
      EXPECT_NE(request.find("\r\n" + line + "\r\n"), std::string::npos) << line;
    }
  }
}

// Each answer below would leave a piece of the file stored as the whole: it
// fails as a passing failure, the target stays, and what arrived stays in the
// part for a retry to continue.
TEST_F(DownloadTest, AnAnswerThatIsNotTheWholeFileFails) {
  const std::string body = patternBytes(1000);
  // Each answer closes the connection, so a body without a length ends where the server stops.
  const auto raw = [](const std::string& status, const std::string& fields, const std::string& content) {
    return "HTTP/1.1 " + status + "\r\n" + fields + "Connection: close\r\n\r\n" + content;
  };
  struct Case {
    const char* name;
    std::string answer;
    std::int64_t expectedSize;
    // The part's expected content after the failure: bytes that arrived are kept for a retry. A
    // 200 whose announced length already contradicts the expected size leaves no part at all.
    std::optional<std::string> partAfter;  // none: no part
  };
  const Case cases[] = {
      {"a 206 to no range covers a beginning",
       raw("206 Partial Content", "Content-Range: bytes 0-99/1000\r\nContent-Length: 100\r\n", body.substr(0, 100)),
       0, body.substr(0, 100)},
      {"a chunked 206 sends less than its range",
       raw("206 Partial Content", "Content-Range: bytes 0-999/1000\r\nTransfer-Encoding: chunked\r\n",
           "64\r\n" + body.substr(0, 100) + "\r\n0\r\n\r\n"),
       0, body.substr(0, 100)},
      {"an empty 200 announced a length", raw("200 OK", "Content-Length: 1000\r\n", ""), 0, ""},
      {"a 200 of another size than expected", raw("200 OK", "Content-Length: 1000\r\n", body), 1001, std::nullopt},
      {"a 200 without a length ends short of the expected size", raw("200 OK", "", body), 1001, body},
      {"a 206 of another total than expected",
       raw("206 Partial Content", "Content-Range: bytes 0-999/1000\r\nContent-Length: 1000\r\n", body), 999,
       std::nullopt},
  };
  ScriptedServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a part and with an older target, whose text must survive the
    // failure unchanged.
    fs::remove(part);
    writeFile(file, "an older file");
    server.script("/media.mp4", c.answer);

    const Outcome outcome = download(server.url("/media.mp4"), {file, false, c.expectedSize});

    EXPECT_EQ(outcome.result, -1);
    EXPECT_TRUE(outcome.details.worthRetrying);
    EXPECT_EQ(outcome.window, std::vector<std::string>{"信息： 读文件出错!"});
    EXPECT_EQ(readFile(file), "an older file");
    // Compares presence and content at once: nullopt when there is no part, otherwise its bytes.
    EXPECT_TRUE((fs::exists(part) ? std::optional(readFile(part)) : std::nullopt) == c.partAfter);
  }
}

TEST(ContentRangeTest, ReadsTheThreeFormsAndNothingElse) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> first, last, total;
    bool valid = true;
  };
  const Case cases[] = {
      {"bytes 0-99/1000", 0, 99, 1000},
      {"BYTES 999-999/1000", 999, 999, 1000},
      {"bytes 5-9/*", 5, 9, std::nullopt},
      {"bytes */1000", std::nullopt, std::nullopt, 1000},
      {"bytes 0-9223372036854775806/9223372036854775807", 0, 9223372036854775806, 9223372036854775807},
      {"bytes 0-1000/1000", {}, {}, {}, false},  // past the end
      {"bytes 10-9/100", {}, {}, {}, false},
      {"bytes */*", {}, {}, {}, false},
      {"bytes 0-99/", {}, {}, {}, false},
      {"bytes -1-99/1000", {}, {}, {}, false},
      {"bytes +1-99/1000", {}, {}, {}, false},
      {"bytes 0-99 /1000", {}, {}, {}, false},
      {"bytes 0-99/1000x", {}, {}, {}, false},
      {"bytes 0-9223372036854775808/*", {}, {}, {}, false},
      {"bytes=0-99/1000", {}, {}, {}, false},
      {"items 0-99/1000", {}, {}, {}, false},
      {"bytes ", {}, {}, {}, false},
      {"", {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<ContentRange> range = parseContentRange(c.value);
    // ASSERT rather than EXPECT, because the later lines dereference the result.
    ASSERT_EQ(range.has_value(), c.valid);
    if (!range) continue;
    EXPECT_EQ(range->span.has_value(), c.first.has_value());
    if (range->span) {
      EXPECT_EQ(range->span->first, *c.first);
      EXPECT_EQ(range->span->last, *c.last);
    }
    EXPECT_EQ(range->total, c.total);
  }
}

// The digests expected are the known SHA-256 digests of a million 'a's, of the empty input and of
// "abc".
TEST(Sha256Test, DigestsWhatItIsFedInAnyPieces) {
  const std::string million(1000000, 'a');
  Sha256 pieces;
  // Pieces of 999 bytes rarely end on a 64-byte block boundary, and 1000000 = 1001 × 999 + 1, so
  // the last update is a single byte.
  for (std::size_t at = 0; at < million.size(); at += 999) pieces.update(std::string_view(million).substr(at, 999));
  EXPECT_EQ(pieces.finishHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(Sha256().finishHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A claim is refused for a second spelling of the same path, here one through ".", but granted for
// another file.
TEST(FileClaimTest, OneFileHasOneClaimAtATime) {
  testing::TempDir folder;
  const fs::path file = folder.path() / "a.mp4";
  {
    std::optional<FileClaim> claim = FileClaim::take(file);
    ASSERT_TRUE(claim);
    EXPECT_FALSE(FileClaim::take(folder.path() / "." / "a.mp4"));
    EXPECT_TRUE(FileClaim::take(folder.path() / "b.mp4"));
    // Moving a claim keeps it held. Resetting the moved-from optional does not free the file while
    // the moved claim lives; the scope's end does.
    const FileClaim moved = std::move(*claim);
    claim.reset();
    EXPECT_FALSE(FileClaim::take(file));
  }
  EXPECT_TRUE(FileClaim::take(file));
}

// The expected fileLength is 0 for the first two bodies and equals the body size for the last two.
TEST_F(DownloadTest, StoresEveryBodyAsItArrives) {
  struct Case {
    const char* path;
    std::string body;
    int contentLength;
  };
  const Case cases[] = {
      {"/bytes?size=50000&mode=close", patternBytes(50000), 0},
      {"/bytes?size=50000&mode=chunked", patternBytes(50000), 0},
      // Labelled as compressed, but stored untouched: a decoder would fail on it.
      {"/bytes?size=30000&encoding=gzip", patternBytes(30000), 30000},
      {"/redirect?to=/bytes%3Fsize%3D20000", patternBytes(20000), 20000},
  };
  PatternServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Outcome outcome = download(server.url(c.path));

    EXPECT_EQ(outcome.result, 0);
    EXPECT_TRUE(outcome.window.empty());
    EXPECT_EQ(readFile(file), c.body);
    expectBlocksCover(outcome, 0, static_cast<std::int64_t>(c.body.size()));
    for (const Report& report : outcome.reports) EXPECT_EQ(report.fileLength, c.contentLength);
  }
}

// Lets the server send the rest of a held body once the bytes before the
// hold are reported, noting the part's size at every report.
class ReleasingListener : public testing::RecordingListener {
 public:
  // Holds a test server's release URL and the byte count at which it is requested.
  ReleasingListener(fs::path part, std::int64_t hold, std::string releaseUrl)
      : part_(std::move(part)), hold_(hold), releaseUrl_(std::move(releaseUrl)) {}

  void onProgress(const Report& report) override {
    RecordingListener::onProgress(report);
    // The part's size at each report is recorded so the test can check that reported bytes were
    // already written to disk.
    partSizes.push_back(static_cast<std::int64_t>(fs::file_size(part_)));
    // Only the report whose total equals the hold triggers the release. Any other report just
    // records.
    if (report.totalBytes != hold_) return;
    HttpRequestArgs release;
    release.url = Text(releaseUrl_);
    // The release request runs inside the progress callback, while the download waits for the rest
    // of the body.
    httpRequest(release);
  }

  std::vector<std::int64_t> partSizes;

 private:
  fs::path part_;
  std::int64_t hold_;
  std::string releaseUrl_;
};

// A body that pauses is stored and reported up to the pause, not held back
// until more arrives: the server sends the rest only after that report, and
// would otherwise stay silent past the stall limit.
TEST_F(DownloadTest, ABodyIsStoredAndReportedAsFarAsItHasArrived) {
  PatternServer server;
  ReleasingListener listener(part, 20000, server.url("/release"));

  const DownloadResult result =
      downloadFile(Text(server.url("/bytes?size=50000&hold=20000")), {file}, listener, settings);

  EXPECT_TRUE(result.succeeded()) << ::testing::PrintToString(listener.messages);
  EXPECT_TRUE(readFile(file) == patternBytes(50000));
  ASSERT_EQ(listener.partSizes.size(), listener.reports.size());
  for (std::size_t i = 0; i < listener.reports.size(); ++i) {
    // A part at least as large as every reported total means nothing was reported before it
    // reached the file.
    EXPECT_GE(listener.partSizes[i], listener.reports[i].totalBytes);
  }
}

// A 3000-byte body gives one report whose total and received count are both 3000.
TEST_F(DownloadTest, ASmallBodyGivesOneReportAndAnEmptyOneNone) {
  PatternServer server;
  const Outcome small = download(server.url("/bytes?size=3000"));
  ASSERT_EQ(small.reports.size(), 1u);
  EXPECT_EQ(small.reports[0].totalBytes, 3000);
  EXPECT_EQ(small.reports[0].receivedBytes, 3000);

  // An empty body produces no report at all, yet it still replaces the older file with an empty
  // target.
  writeFile(file, "an older part");
  const Outcome empty = download(server.url("/bytes?size=0"));
  EXPECT_EQ(empty.result, 0);
  EXPECT_TRUE(empty.reports.empty());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
}

// Bytes at offset, written through the local file: sparse files past 4 GiB
// however wide the program's own offsets are.
void writeAt(const fs::path& path, std::int64_t offset, const std::string& bytes) {
  // Update mode writes at the offset without truncating, so writing past the end leaves a sparse
  // gap.
  LocalFile file = LocalFile::open(path, LocalFile::Mode::update);
  // ASSERT in a void helper ends only this helper, but it still marks the calling test failed.
  ASSERT_TRUE(file.isOpen() && file.writeAt(offset, bytes.data(), bytes.size()) && file.close());
}

// Reads until size bytes arrive, a read fails or the end returns 0. A failed seek yields an empty
// string. The result is cut to what was read.
std::string bytesAt(const fs::path& path, std::int64_t offset, std::size_t size) {
  LocalFile file = LocalFile::open(path, LocalFile::Mode::read);
  std::string bytes(size, '\0');
  std::size_t got = 0;
  if (file.seek(offset)) {
    while (got < size) {
      const std::optional<std::size_t> read = file.read(bytes.data() + got, size - got);
      if (!read || *read == 0) break;
      got += *read;
    }
  }
  bytes.resize(got);
  return bytes;
}

// The local file's offsets and sizes are 64 bits wide on every platform
// (32-bit Windows too): a positioned write, a read, a size and an append
// past 4 GiB, in a sparse file.
TEST(LocalFileTest, WritesReadsAndSizesPastFourGibibytes) {
  // The offset is 2^32 + 5 = 4294967301. A 32-bit offset would have wrapped it to 5.
  testing::TempDir root;
  const fs::path path = root.path() / "large";
  const std::int64_t offset = (std::int64_t{1} << 32) + 5;
  writeAt(path, offset, "middle");
  EXPECT_EQ(entryAt(path).size, offset + 6);
  EXPECT_EQ(bytesAt(path, offset, 6), "middle");
  // The three bytes before the write were never written, so they read as zeros followed by the
  // first 'm'.
  EXPECT_EQ(bytesAt(path, offset - 3, 4), std::string(3, '\0') + "m");
  {
    LocalFile file = LocalFile::open(path, LocalFile::Mode::append);
    // Append mode writes at the current end, so "end" lands at offset + 6 and the size grows to
    // offset + 9.
    ASSERT_TRUE(file.write("end", 3) && file.close());
  }
  EXPECT_EQ(entryAt(path).size, offset + 9);
  EXPECT_EQ(bytesAt(path, offset, 9), "middleend");
}

// A part that ends short of 2 GiB, just short of 4 GiB or past it (sparse
// files) is continued to the file's end, over one connection and over
// several, which write their ranges in place. Counts, sizes and offsets stay
// in 64 bits all the way.
TEST_F(DownloadTest, ContinuesPartsPastTwoAndFourGibibytes) {
  // The digest would read the whole sparse part again.
  settings.digest = false;
  // The three offsets sit just below 2^31, just below 2^32 and just above it. A 32-bit signed or
  // unsigned count would wrap or overflow somewhere across them.
  const std::string tail = patternBytes(35000);
  for (const std::int64_t offset :
       {(std::int64_t{1} << 31) - 5000, (std::int64_t{1} << 32) - 5000, (std::int64_t{1} << 32) + 5000}) {
    for (const int connections : {1, 4}) {
      SCOPED_TRACE(std::to_string(offset) + " bytes, " + std::to_string(connections) + " connection(s)");
      testing::TempDir root;
      // The video's last 35000 bytes are the pattern; the part holds all but those.
      writeAt(root.path() / "video.mp4", offset, tail);
      NginxServer nginx(root.path());
      removeFile(part);
      // A single zero at offset - 1 makes the part exactly offset bytes long without writing the
      // bytes before it.
      writeAt(part, offset - 1, std::string(1, '\0'));
      // The record's total matches the served video, so the download continues from offset instead
      // of starting over.
      keepOrigin(part, PartOrigin{offset + 35000, ""});
      settings.connections = connections;
      const Outcome outcome = download(nginx.url("/video.mp4"), true);

      EXPECT_EQ(outcome.result, 0);
      EXPECT_EQ(entryAt(file).size, offset + 35000);
      EXPECT_EQ(bytesAt(file, offset, 35000), tail);
      expectBlocksCover(outcome, offset, 35000);
      ASSERT_FALSE(outcome.reports.empty());
      // The last report totals the whole file, offset plus the 35000 fetched bytes, not just what
      // arrived in this run.
      EXPECT_EQ(outcome.reports.back().totalBytes, offset + 35000);
      EXPECT_EQ(outcome.reports.back().fileLength, offset + 35000);
      EXPECT_EQ(outcome.details.size, offset + 35000);
    }
  }
}

TEST_F(DownloadTest, UsesThePathAsTheFileSystemSpellsIt) {
  PatternServer server;
  // The name mixes Latin, Hangul and an emoji in UTF-8, so it is stored only if the path is passed
  // on as the file system spells it.
  const fs::path path = folder.path() / u8"søren 동영상 🎬.mp4";
  EXPECT_EQ(download(server.url("/bytes?size=100"), {path}).result, 0);
  EXPECT_EQ(readFile(path), patternBytes(100));
}

// A deep folder and a long title make a path past 260 characters, which
// Windows takes only in its extended-length form: every file operation of a
// download works there, first bytes, a continued part, a target found whole
// and the claim. (Wine enforces no limit; the form itself is LongPath's.)
TEST_F(DownloadTest, WorksInAFolderPastTwoHundredSixtyCharacters) {
  const std::string full = patternBytes(100000);
  testing::TempDir root;
  writeFile(root.path() / "video.mp4", full);
  NginxServer nginx(root.path());
  fs::path deep = folder.path();
  // Three folders of 100 letters plus an 80-letter name push the absolute path past 300
  // characters, as the next line requires.
  for (const char letter : {'a', 'b', 'c'}) deep /= std::string(100, letter);
  fs::create_directories(deep);
  const fs::path target = deep / (std::string(80, 't') + ".mp4");
  ASSERT_GT(fs::absolute(target).native().size(), 300u);
  // Nothing is left beside the target. (No directory listing: mingw's
  // std::filesystem opens no folder past 260 characters, even under Wine.)
  const auto onlyTheTarget = [&] {
    // Checks the part and its record by name, because listing the folder is not possible there.
    return fs::exists(target) && !fs::exists(partPathOf(target)) && !fs::exists(fs::path(target) += ".part.meta");
  };

  const Outcome fresh = download(nginx.url("/video.mp4"), {target});
  EXPECT_EQ(fresh.details.outcome, DownloadResult::Outcome::stored);
  EXPECT_TRUE(readFile(target) == full);
  EXPECT_TRUE(onlyTheTarget());

  // The part holds the first 30000 bytes and a record matching the total, so the next download
  // continues from there.
  writeFile(partPathOf(target), full.substr(0, 30000));
  ASSERT_TRUE(keepOrigin(partPathOf(target), PartOrigin{100000, ""}));
  const Outcome continued = download(nginx.url("/video.mp4"), {target, true});
  EXPECT_EQ(continued.details.outcome, DownloadResult::Outcome::stored);
  expectBlocksCover(continued, 30000, 70000);
  EXPECT_EQ(continued.details.sha256, sha256Of(full));
  EXPECT_TRUE(readFile(target) == full);
  EXPECT_TRUE(onlyTheTarget());

  // With the target already whole, the download fetches nothing and reports alreadyComplete, yet
  // still gives the file's digest.
  const Outcome whole = download(nginx.url("/video.mp4"), {target, true});
  EXPECT_EQ(whole.details.outcome, DownloadResult::Outcome::alreadyComplete);
  EXPECT_EQ(whole.details.sha256, sha256Of(full));

  const std::optional<FileClaim> claim = FileClaim::take(target);
  EXPECT_TRUE(claim);
  // While the first claim is held, the same target spelled through "." is refused.
  EXPECT_FALSE(FileClaim::take(deep / "." / target.filename()));
}

TEST_F(DownloadTest, EveryFailureIsShownOnceAndLeavesTheTargetAsItWas) {
  struct Case {
    const char* name;
    std::string url;
    std::optional<fs::path> path;  // the default file when not given
    const char* message;
    std::optional<std::string> partAfter = {};  // none: no part is left
  };
  PatternServer server;
  // A reserved port that nothing listens on gives a refused connection rather than a timeout.
  const testing::ReservedPort nothingListens;
  const std::string older = "an older part";
  // Every case shows a single window message with the same prefix. Only the cases cut mid-body
  // keep the 20000 bytes that arrived in the part; every other failure leaves no part.
  const Case cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(nothingListens.number()) + "/x", {},
       "不能打开该URL!"},
      {"malformed", "http://127.0.0.1:99999/x", {}, "不能打开该URL!"},
      {"not HTTP", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x", {},
       "不能打开该URL!"},
      // Only a 2xx answer is the file; an error page never becomes the video.
      {"404 page", server.url("/missing"), {}, "不能打开该URL!"},
      {"403", server.url("/status?code=403"), {}, "不能打开该URL!"},
      {"500", server.url("/status?code=500"), {}, "不能打开该URL!"},
      {"416 without a range", server.url("/status?code=416"), {}, "不能打开该URL!"},
      // A 206 to no range must start the file, or the file is corrupt.
      {"206 to another range", server.url("/status?code=206&range=bytes%205-41/42"), {},
       "不能打开该URL!"},
      {"206 without its range", server.url("/status?code=206"), {}, "不能打开该URL!"},
      // libcurl follows no Location it cannot use: the answer is a 3xx.
      {"redirect without Location", server.url("/status?code=302"), {}, "不能打开该URL!"},
      {"redirect to a blank Location", server.url("/status?code=301&location="), {},
       "不能打开该URL!"},
      {"redirect to nowhere", server.url("/redirect?to=http%3A%2F%2F%5Bbad"), {}, "不能打开该URL!"},
      {"redirect loop", server.url("/redirect?to=/redirect%3Fto%3D%2Fx"), {}, "不能打开该URL!"},
      {"no answer", server.url("/silent"), {}, "不能打开该URL!"},
      {"cut short", server.url("/bytes?size=50000&cut=20000"), {}, "读文件出错!",
       patternBytes(20000)},
      {"chunks cut short", server.url("/bytes?size=50000&mode=chunked&cut=20000"), {},
       "读文件出错!", patternBytes(20000)},
      {"stalled body", server.url("/bytes?size=50000&cut=20000&stall=1"), {}, "读文件出错!",
       patternBytes(20000)},
      {"empty path", server.url("/bytes?size=10"), "", "不能打开本地的文件!"},
      {"missing folder", server.url("/bytes?size=10"), folder.path() / "no/part.mp4",
       "不能打开本地的文件!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A part left by a previous case is removed, so partAfter reflects this case alone.
    writeFile(file, older);
    fs::remove(part);

    const Outcome outcome = download(c.url, {c.path.value_or(file)});

    EXPECT_EQ(outcome.result, -1);
    EXPECT_EQ(outcome.window, std::vector<std::string>{std::string("信息： ") + c.message});
    EXPECT_EQ(readFile(file), older);
    EXPECT_TRUE((fs::exists(part) ? std::optional(readFile(part)) : std::nullopt) == c.partAfter);
  }
}

TEST_F(DownloadTest, TheSystemsAuthoritiesRefuseTheTestOne) {
  // Skipped where the platform's own authorities are not checked.
  if (!testing::systemAuthoritiesChecked()) {
    GTEST_SKIP() << "under Wine, HTTPS checks no certificate without a PEM file";
  }
  const testing::TestAuthority authority;
  // The server presents a certificate from a test authority that the system does not know, so the
  // connection is refused and the older file stays.
  PatternServer secure(authority.certificate(), authority.key());
  writeFile(file, "an older part");
  EXPECT_EQ(download(secure.url("/bytes?size=100")).window,
            std::vector<std::string>{"信息： 不能打开该URL!"});
  EXPECT_EQ(readFile(file), "an older part");
}

TEST_F(DownloadTest, HttpsIsVerifiedAndNeverRedirectsDownToHttp) {
  const testing::TestAuthority authority;
  PatternServer secure(authority.certificate(), authority.key());
  PatternServer plain;

  writeFile(file, "an older part");
  {
    const testing::TestAuthority stranger;
    // The stranger authority is trusted only inside this block. The server's certificate is not
    // from it, so the download is refused.
    const ScopedTrustedAuthorities trustStranger(stranger.authority().string());
    EXPECT_EQ(download(secure.url("/bytes?size=100")).window,
              std::vector<std::string>{"信息： 不能打开该URL!"});
  }
  EXPECT_EQ(readFile(file), "an older part");

  const ScopedTrustedAuthorities trust(authority.authority().string());
  const Outcome direct = download(secure.url("/bytes?size=100"));
  EXPECT_EQ(direct.result, 0);
  EXPECT_EQ(readFile(file), patternBytes(100));

  // A redirect from HTTP up to HTTPS is followed and stores the 200 bytes.
  const Outcome up = download(plain.url("/redirect?to=" + secure.url("/bytes%3Fsize%3D200")));
  EXPECT_EQ(up.result, 0);
  EXPECT_EQ(readFile(file), patternBytes(200));

  // A redirect from HTTPS down to HTTP is refused, and the file keeps the 200 bytes from the step
  // before.
  const Outcome down = download(secure.url("/redirect?to=" + plain.url("/bytes%3Fsize%3D300")));
  EXPECT_EQ(down.result, -1);
  EXPECT_EQ(down.window, std::vector<std::string>{"信息： 不能打开该URL!"});
  EXPECT_EQ(readFile(file), patternBytes(200));
}

TEST_F(DownloadTest, GoesThroughTheProxyOfTheEnvironment) {
  PatternServer proxy;
  // The proxy is the pattern server itself. The host under .invalid never resolves, so an answer
  // at all shows the request went through the proxy.
  testing::setEnvironmentVariable("http_proxy", proxy.url("").c_str());
  const Outcome outcome = download("http://media.invalid/echo");
  // The variable is cleared again before any check, so a failing check cannot leave the proxy set
  // for later tests.
  testing::setEnvironmentVariable("http_proxy", nullptr);

  EXPECT_EQ(outcome.result, 0);
  // The request line carries the absolute URL, the form a client sends to a proxy, and /echo
  // returns it as the stored file.
  EXPECT_EQ(readFile(file).rfind("GET http://media.invalid/echo HTTP/1.1\r\n", 0), 0u);
}

}  // namespace
}  // namespace pindlewick
