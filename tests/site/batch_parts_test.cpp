/*
 * Checks how the parts of a list or of a single video are numbered, looked up and named, and what
 * the status line and the past-the-end refusal say for each list kind. partsOfList builds parts
 * from episodes of pages and partsOfVideo from one video's pages; the other calls here only read
 * the result.
 */
#include "site/batch_parts.h"

#include <gtest/gtest.h>

namespace pindlewick::site {
namespace {

// Ten parts: an episode of one part, one of three, then six of one.
BatchParts tenParts(ListKind kind) {
  std::vector<ListEpisode> episodes = {
      {"BV1a", "入门", {{1, 10, "入门"}}},
      {"BV1b", "实战", {{1, 20, "上"}, {2, 21, ""}, {3, 22, "下"}}},
  };
  for (int n = 0; n < 6; ++n) episodes.push_back({"BV1c", "第" + std::to_string(n + 3) + "课", {{1, 30 + n, "x"}}});
  // One page, then three, then six more give parts 1 to 10, so numbers pad to two digits; the last
  // loop pass, n = 5, is named with n + 3 = 8 and becomes part 10.
  return partsOfList(kind, "课程", episodes);
}

TEST(BatchParts, AListsPartsAreNamedByPositionEpisodeAndPart) {
  const BatchParts parts = tenParts(ListKind::collection);
  ASSERT_EQ(partCountOf(parts), 10);
  const std::pair<int, const char*> names[] = {
      {1, "P01 入门.mp4"}, {2, "P02 实战 - 上.mp4"}, {3, "P03 实战.mp4"}, {4, "P04 实战 - 下.mp4"}, {10, "P10 第8课.mp4"},
  };
  for (const auto& [number, name] : names) {
    const BatchPart* part = partNumbered(parts, number);
    ASSERT_NE(part, nullptr) << number;
    EXPECT_EQ(fileNameOf(parts, *part), name);
  }
  // Part 3 is the second page of BV1b, whose empty page name leaves only the episode title in its
  // file name.
  EXPECT_EQ(partNumbered(parts, 3)->cid, 21);
  EXPECT_EQ(partNumbered(parts, 11), nullptr);
  // A video's own parts keep their page numbers and names.
  const BatchParts video = partsOfVideo({"BV1v", "视频", {{1, 5, "开始"}, {3, 7, "结尾"}}});
  // A video counts up to its highest page number, 3, so the absent page 2 gives no part, and with
  // a one-digit count the number is not padded.
  EXPECT_EQ(partCountOf(video), 3);
  EXPECT_EQ(partNumbered(video, 2), nullptr);
  EXPECT_EQ(fileNameOf(video, *partNumbered(video, 3)), "P3 结尾.mp4");
}

TEST(BatchParts, WhatTheStatusLineAndTheRangeSay) {
  const std::tuple<ListKind, const char*, SiteFailure> cases[] = {
      {ListKind::collection, "这是合集《课程》，共10集，按集下载。", {Refusal::pastEndOfList, 10}},
      {ListKind::series, "这是视频列表《课程》，共10集，按集下载。", {Refusal::pastEndOfList, 10}},
      {ListKind::season, "这是番剧《课程》，共10集，按集下载。", {Refusal::pastEndOfList, 10}},
  };
  for (const auto& [kind, line, past] : cases) {
    const BatchParts parts = tenParts(kind);
    EXPECT_EQ(announcementOf(parts), line);
    EXPECT_EQ(pastEndOf(parts), past);
    EXPECT_EQ(reasonText(past), "共10集");
  }
  // A plain video has no status line and refuses past its end with pastEnd and its page count, not
  // with pastEndOfList.
  const BatchParts video = partsOfVideo({"BV1v", "视频", {{1, 5, "开始"}, {2, 6, "结尾"}}});
  EXPECT_EQ(announcementOf(video), std::nullopt);
  EXPECT_EQ(pastEndOf(video), (SiteFailure{Refusal::pastEnd, 2}));
}

}  // namespace
}  // namespace pindlewick::site
