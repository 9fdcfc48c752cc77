// A file fetched over several connections: byte for byte the served file,
// whatever the server does halfway, and resumed with only what is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "download/part_file.h"
#include "download/range_plan.h"
#include "download/split_download.h"
#include "tests/download/download_test_fixture.h"

namespace pindlewick {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::RangeServer;
using testing::patternBytes;
using testing::readFile;
using testing::writeFile;

constexpr std::int64_t kSize = 2'000'000;

// "bytes=A-B" as the half-open span it asks for; nothing for anything else
// (no range, or one open to the end).
std::optional<ByteSpan> boundedSpan(const std::string& range) {
  const std::size_t dash = range.find('-');
  if (!range.starts_with("bytes=") || dash == std::string::npos || dash + 1 == range.size()) return std::nullopt;
  std::int64_t first = 0, last = 0;
  std::from_chars(range.data() + 6, range.data() + dash, first);
  std::from_chars(range.data() + dash + 1, range.data() + range.size(), last);
  return ByteSpan{first, last + 1};
}

std::vector<ByteSpan> boundedSpans(const std::vector<std::string>& ranges) {
  std::vector<ByteSpan> spans;
  for (const std::string& range : ranges) {
    if (const std::optional<ByteSpan> span = boundedSpan(range)) spans.push_back(*span);
  }
  return spans;
}

// Whether the spans, together, are exactly the wanted ones.
bool coverExactly(std::vector<ByteSpan> spans, const std::vector<ByteSpan>& wanted) {
  std::sort(spans.begin(), spans.end(), [](ByteSpan a, ByteSpan b) { return a.first < b.first; });
  std::vector<ByteSpan> joined;
  for (const ByteSpan& span : spans) {
    if (!joined.empty() && span.first <= joined.back().end) {
      joined.back().end = std::max(joined.back().end, span.end);
    } else {
      joined.push_back(span);
    }
  }
  return joined == wanted;
}

// The plan's first ranges: the missing bytes cut for the connections, a gap
// smaller than a range whole, a last piece too small for a range joined to
// the one before; then the upper half of the largest rest, as long as one is
// larger than a range (30 bytes here).
TEST(RangePlanTest, CutsWhatIsMissingAndSplitsTheLargestRest) {
  struct Case {
    const char* name;
    std::int64_t total;
    std::vector<ByteSpan> done;
    int connections;
    std::vector<ByteSpan> taken;
    bool thenNone;
  };
  const Case cases[] = {
      {"a range for each connection, then half of the first", 400, {}, 4,
       {{0, 100}, {100, 200}, {200, 300}, {300, 400}, {50, 100}}, false},
      {"never a range below the smallest", 100, {}, 4, {{0, 30}, {30, 60}, {60, 100}, {80, 100}}, true},
      {"one connection splits its own range", 100, {}, 1, {{0, 100}, {50, 100}, {25, 50}, {75, 100}}, true},
      {"only the gaps", 400, {{0, 100}, {110, 300}}, 2,
       {{100, 110}, {300, 400}, {350, 400}, {325, 350}, {375, 400}}, true},
      {"nothing missing", 400, {{0, 400}}, 4, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RangePlan plan(c.total, c.done, c.connections, 30);
    std::vector<ByteSpan> taken;
    for (std::size_t i = 0; i < c.taken.size(); ++i) {
      const std::optional<RangePlan::Ticket> ticket = plan.take();
      if (ticket) taken.push_back(ticket->span);
    }
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(!plan.take(), c.thenNone);
    EXPECT_EQ(plan.complete(), c.taken.empty());
  }
}

// A split moves the end of the range it halves: the bytes beyond are no
// longer the first connection's to write, while bytes it reserved before the
// split stay its own. What a cut connection did not write is taken again.
TEST(RangePlanTest, BytesAreWrittenOnceAndTheRestOfACutRangeTakenAgain) {
  RangePlan plan(200, {}, 1, 30);
  const RangePlan::Ticket first = *plan.take();
  EXPECT_EQ(plan.reserve(first.slot, 40), 40u);
  plan.commit(first.slot);
  EXPECT_EQ(plan.reserve(first.slot, 20), 20u);  // being written as the split comes
  const RangePlan::Ticket second = *plan.take();
  EXPECT_EQ(second.span, (ByteSpan{130, 200}));
  plan.commit(first.slot);
  EXPECT_EQ(plan.reserve(first.slot, 100), 70u);
  plan.commit(first.slot);
  plan.release(first.slot);
  EXPECT_EQ(plan.done(), (std::vector<ByteSpan>{{0, 130}}));

  EXPECT_EQ(plan.reserve(second.slot, 30), 30u);
  plan.commit(second.slot);
  plan.release(second.slot);  // cut after 30 bytes
  EXPECT_FALSE(plan.complete());
  const RangePlan::Ticket rest = *plan.take();
  EXPECT_EQ(rest.span, (ByteSpan{160, 200}));
  EXPECT_EQ(plan.reserve(rest.slot, 40), 40u);
  plan.commit(rest.slot);
  plan.release(rest.slot);
  EXPECT_EQ(plan.done(), (std::vector<ByteSpan>{{0, 200}}));
  EXPECT_EQ(plan.doneBytes(), 200);
  EXPECT_TRUE(plan.complete());
  EXPECT_FALSE(plan.take());
}

// A range longer than 4 GiB (a large file over few connections) is reserved
// as it arrives, never cut short where its length would wrap in a 32-bit
// size: 4 GiB and 4 GiB + 100 bytes are left after the first reserve.
TEST(RangePlanTest, ReservesRangesLongerThanFourGibibytes) {
  for (const std::int64_t rest : {std::int64_t{1} << 32, (std::int64_t{1} << 32) + 100}) {
    SCOPED_TRACE(rest);
    RangePlan plan(rest + 16384, {}, 1, std::int64_t{4} << 20);
    const RangePlan::Ticket ticket = *plan.take();
    EXPECT_EQ(plan.reserve(ticket.slot, 16384), 16384u);
    plan.commit(ticket.slot);
    EXPECT_EQ(plan.reserve(ticket.slot, 16384), 16384u);
  }
}

// The record beside the part: spans in order and apart, within the total;
// a record that says anything else is no record, so the part starts afresh.
TEST(PartRecordTest, KeepsTheSpansDoneAndRefusesAnyOtherLine) {
  testing::TempDir folder;
  const fs::path part = folder.path() / "a.mp4.part";
  const PartOrigin origin{1000, "\"v1\"", "30280", std::vector<ByteSpan>{{0, 10}, {20, 1000}}};
  ASSERT_TRUE(keepOrigin(part, origin));
  const std::optional<PartOrigin> read = readOrigin(part);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->done, origin.done);
  EXPECT_EQ(read->resource, "30280");
  for (const char* line : {"done 0-10 10-20", "done 5-5", "done 20-30 0-10", "done 0-1001", "done 0-10  20-30",
                           "done -5-10", "done 0+10", "done x", "spans 0-10"}) {
    SCOPED_TRACE(line);
    writeFile(fs::path(part) += ".meta", std::string("total 1000\nif-range \n") + line + "\n");
    EXPECT_FALSE(readOrigin(part));
  }
  writeFile(fs::path(part) += ".meta", "total 1000\nif-range \ndone \n");
  EXPECT_EQ(readOrigin(part)->done, std::vector<ByteSpan>{});
}

// A connection is too slow when over a whole window it moved less than the
// rate, and the others together moved more.
TEST(SlowConnectionTest, MovesOnOnlyWhenSlowerThanTheRateAndTheOthers) {
  using std::chrono::milliseconds;
  struct Case {
    std::int64_t mine, others;
    milliseconds over;
    bool tooSlow;
  };
  const Case cases[] = {
      {500'000, 5'000'000, milliseconds(10'000), true},
      {0, 1, milliseconds(12'000), true},
      {0, 5'000'000, milliseconds(9'999), false},  // not a whole window yet
      {999'999, 5'000'000, milliseconds(10'000), true},
      {1'000'000, 5'000'000, milliseconds(10'000), false},  // the rate itself
      {500'000, 500'000, milliseconds(10'000), false},     // the others are no faster
      {0, 0, milliseconds(10'000), false},                 // nobody moves: the stall limit's case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mine) + " and " + std::to_string(c.others) + " in " +
                 std::to_string(c.over.count()) + " ms");
    EXPECT_EQ(movesTooSlowly({c.mine, c.others, c.over}, 100'000, milliseconds(10'000)), c.tooSlow);
  }
}

// Four connections, and sizes small enough for a loopback test to split a
// file of 2 MB into ranges of 128 KiB and more.
class ConnectionsTest : public testing::DownloadTest {
 protected:
  ConnectionsTest() {
    settings.connections = 4;
    settings.splitFrom = 1 << 20;
    settings.smallestRange = 128 << 10;
  }
};

TEST_F(ConnectionsTest, StoresTheServedFileWhateverTheServerDoesHalfway) {
  struct Case {
    const char* name;
    std::string query;
    // What the server's log must show besides the first request.
    bool split;                        // ranges over several connections that cover the file
    std::optional<std::string> askedFrom;  // a request of a range from here (which a split may have ended sooner)
    bool lastWhole;                    // the last request asked for the whole file
  };
  const std::string size = "size=" + std::to_string(kSize);
  const Case cases[] = {
      {"ranges all along", size, true, {}, false},
      {"a connection cut mid-range resumes its range", size + "&cutat=300000", true, "bytes=300000-", false},
      // Three whole pieces of libcurl's arrive and no more: the range resumes
      // after them, so what was gathered for one write was written.
      {"a connection cut after whole pieces resumes after them", size + "&cutat=49152", true, "bytes=49152-", false},
      {"a server that stops answering ranges is asked for the whole file", size + "&ranges=3", false, {}, true},
      {"a server that answers no ranges sends it whole at once", size + "&noranges=1", false, {}, false},
      {"a small file takes one connection", "size=1000000", false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RangeServer server;
    fs::remove(file);

    const Outcome outcome = download(server.url(c.query), {file});

    const std::vector<std::string> asked = server.rangesAsked();
    ASSERT_EQ(outcome.result, 0);
    const std::int64_t stored = c.query == "size=1000000" ? 1000000 : kSize;
    EXPECT_TRUE(readFile(file) == patternBytes(stored));
    EXPECT_EQ(outcome.details.sha256, testing::sha256Of(patternBytes(stored)));
    // Reports of what was stored before a start over are left behind.
    Outcome last = outcome;
    const auto restart = std::adjacent_find(last.reports.rbegin(), last.reports.rend(),
                                            [](const ProgressReport& later, const ProgressReport& earlier) {
                                              return later.totalBytes <= earlier.totalBytes;
                                            });
    EXPECT_EQ(restart != last.reports.rend(), c.lastWhole);
    if (restart != last.reports.rend()) last.reports.erase(last.reports.begin(), std::prev(restart.base()));
    testing::expectBlocksCover(last, 0, stored);
    EXPECT_FALSE(fs::exists(part));
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "-");
    const std::vector<ByteSpan> spans = boundedSpans(asked);
    if (c.split) {
      EXPECT_GE(spans.size(), 4u);
      EXPECT_TRUE(coverExactly(spans, {{0, kSize}}));
    } else if (!c.lastWhole) {
      EXPECT_EQ(asked.size(), 1u);
    }
    if (c.askedFrom) {
      EXPECT_TRUE(std::any_of(asked.begin(), asked.end(),
                              [&](const std::string& range) { return range.starts_with(*c.askedFrom); }));
    }
    EXPECT_EQ(asked.back() == "-", c.lastWhole || asked.size() == 1);
  }
}

// Ranges from 1500000 on do not move from the first link: the connection
// there fetches its range from the backup link after a window in which the
// others moved, long before the stall limit would end it (and every
// connection that took that range after it).
TEST_F(ConnectionsTest, ASlowConnectionMovesItsRangeToTheNextLink) {
  RangeServer server;
  const std::string size = "size=" + std::to_string(kSize);
  settings.stallLimit = std::chrono::seconds(2);
  settings.slowFor = std::chrono::milliseconds(200);
  settings.slowRate = 1'000'000;
  settings.backups = {Text(server.url(size))};

  const Outcome outcome = download(server.url(size + "&slowfrom=1500000"), {file});

  ASSERT_EQ(outcome.result, 0);
  EXPECT_TRUE(readFile(file) == patternBytes(kSize));
  testing::expectBlocksCover(outcome, 0, kSize);
}

// A 206 that names another range than the one asked is never written: the
// download fails as for any answer that is not the file.
TEST_F(ConnectionsTest, ARangeAnsweredWithAnotherRangeIsRefused) {
  RangeServer server;
  writeFile(file, "an older file");
  const Outcome outcome = download(server.url("size=" + std::to_string(kSize) + "&shift=1"), {file});
  EXPECT_EQ(outcome.result, -1);
  EXPECT_FALSE(outcome.details.worthRetrying);
  EXPECT_EQ(outcome.window, std::vector<std::string>{"信息： 不能打开该URL!"});
  EXPECT_TRUE(readFile(file) == "an older file");
  // Whatever was kept holds only bytes from where they belong.
  const std::optional<PartOrigin> origin = readOrigin(part);
  ASSERT_TRUE(origin && origin->done);
  const std::string kept = readFile(part);
  for (const ByteSpan& span : *origin->done) {
    EXPECT_TRUE(kept.substr(span.first, span.end - span.first) ==
                patternBytes(span.end - span.first, span.first));
  }
}

// Ranges from 1200000 on fail: what the other connections stored is kept
// beside the part, and the next attempt asks only for what is missing.
TEST_F(ConnectionsTest, ContinuesWithOnlyTheMissingRanges) {
  RangeServer server;
  const std::string size = "size=" + std::to_string(kSize);
  const Outcome failed = download(server.url(size + "&failfrom=1200000"), {file});
  ASSERT_EQ(failed.result, -1);
  EXPECT_TRUE(failed.details.worthRetrying);
  const std::optional<PartOrigin> origin = readOrigin(part);
  ASSERT_TRUE(origin && origin->done);
  std::vector<ByteSpan> missing;
  std::int64_t from = 0, doneBytes = 0;
  for (const ByteSpan& span : *origin->done) {
    if (span.first > from) missing.push_back({from, span.first});
    from = span.end;
    doneBytes += span.end - span.first;
  }
  if (from < kSize) missing.push_back({from, kSize});
  ASSERT_FALSE(missing.empty());
  EXPECT_GE(doneBytes, 1200000);
  const std::size_t askedBefore = server.rangesAsked().size();

  const Outcome resumed = download(server.url(size), {file, true});

  ASSERT_EQ(resumed.result, 0);
  EXPECT_TRUE(readFile(file) == patternBytes(kSize));
  EXPECT_EQ(resumed.details.sha256, testing::sha256Of(patternBytes(kSize)));
  testing::expectBlocksCover(resumed, doneBytes, kSize - doneBytes);
  const std::vector<std::string> all = server.rangesAsked();
  const std::vector<std::string> asked(all.begin() + static_cast<std::ptrdiff_t>(askedBefore), all.end());
  ASSERT_FALSE(asked.empty());
  // The first asks from the first missing byte whether the server still has
  // the same file; the rest fetch the missing ranges and nothing else.
  EXPECT_EQ(asked.front(), "bytes=" + std::to_string(missing.front().first) + "-");
  EXPECT_TRUE(coverExactly(boundedSpans(asked), missing));
  EXPECT_FALSE(fs::exists(part));
}

}  // namespace
}  // namespace pindlewick
