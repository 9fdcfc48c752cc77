// The command line's list of parts, read and written back.
#include "app/part_list.h"

#include <gtest/gtest.h>

#include <limits>

namespace pindlewick {
namespace {

// The largest int stands for LAST's open end, and it is also a valid part number in its own right.
constexpr int kAny = std::numeric_limits<int>::max();

TEST(PartList, ReadsItemsInAnyOrderAsAscendingRunsEachOnce) {
  // A PartList's second member is true only when the text used LAST.
  struct Case {
    std::string_view text;
    PartList list;
  };
  // Runs come out ascending, with overlapping and adjacent items merged, so each part appears
  // once.
  const Case cases[] = {
      {"5", {{{5, 5}}}},
      {"1,3,5-7", {{{1, 1}, {3, 3}, {5, 7}}}},
      {"7,1,7,2", {{{1, 2}, {7, 7}}}},     // unordered, a duplicate, neighbours joined
      {"5-7,6-9,3-4", {{{3, 9}}}},        // overlapping and touching ranges
      {"4-4", {{{4, 4}}}},
      {"3-LAST", {{{3, kAny}}, true}},
      {"9,1,3-LAST,5", {{{1, 1}, {3, kAny}}, true}},  // what LAST covers is not repeated
      {"2147483647", {{{kAny, kAny}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readPartList(c.text), std::optional<PartList>(c.list)) << c.text;
  }
}

TEST(PartList, AMalformedListIsNoList) {
  // Empty items, reversed ranges, zero, signs, spaces, lowercase "last", values beyond int and
  // full-width digits are each rejected whole.
  for (std::string_view text :
       {"", ",", "1,", ",1", "1,,3", "x", "1x", "2-", "-3", "7-5", "0", "1-0", "+1", " 1", "1 ", "1;2", "1-2-3",
        "LAST", "LAST-3", "3-last", "2147483648", "1-99999999999", "３", "1--2"}) {
    EXPECT_EQ(readPartList(text), std::nullopt) << '"' << text << '"';
  }
}

// Consecutive parts become "a-b", and writing then reading back must give the same parts.
TEST(PartList, WritesRunsAsRangesThatReadBackToTheSameParts) {
  struct Case {
    std::vector<int> parts;
    std::string_view text;
  };
  const Case cases[] = {
      {{}, ""},
      {{4}, "4"},
      {{2, 5, 6, 7}, "2,5-7"},
      {{1, 2, 4, 5, 9}, "1-2,4-5,9"},
      {{kAny - 1, kAny}, "2147483646-2147483647"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(partListText(c.parts), c.text);
    if (c.parts.empty()) continue;
    const std::optional<PartList> read = readPartList(c.text);
    ASSERT_TRUE(read) << c.text;
    std::vector<int> back;
    for (const PartRun run : read->runs) {
      // The loop breaks before incrementing, so a run ending at the largest int does not overflow.
      for (int part = run.first;; ++part) {
        back.push_back(part);
        if (part == run.last) break;
      }
    }
    EXPECT_EQ(back, c.parts) << c.text;
  }
}

}  // namespace
}  // namespace pindlewick
