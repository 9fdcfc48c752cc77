/*
 * Parses part lists such as "1,3,5-7" or "3-LAST" into sorted, merged runs, and writes part
 * numbers back in the same form. readPartList splits the text at commas, readItem reads each item
 * through partNumber, and merged sorts and joins the runs. One bad item rejects the whole list.
 */
#include "app/part_list.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace pindlewick {
namespace {

constexpr std::string_view kLast = "LAST";
// An open end is stored as the largest int, so merging treats it as covering every later part; the
// toLast flag records it separately.
constexpr int kLastPossiblePart = std::numeric_limits<int>::max();

// Digits only, from 1 up; a sign, a space or an overflow is no number.
std::optional<int> partNumber(std::string_view text) {
  int number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // from_chars accepts a leading minus for int, hence the explicit check. text.empty() comes
  // first, so front() is never read on an empty view.
  if (text.empty() || text.front() == '-' || error != std::errc() || stop != end || number < 1) {
    return std::nullopt;
  }
  return number;
}

struct Item {
  PartRun run;
  bool toLast = false;
};

std::optional<Item> readItem(std::string_view text) {
  const std::size_t dash = text.find('-');
  const std::optional<int> first = partNumber(text.substr(0, dash));
  if (!first) return std::nullopt;
  if (dash == std::string_view::npos) return Item{{*first, *first}};
  const std::string_view end = text.substr(dash + 1);
  // Only the exact uppercase word counts; "3-last" fails as a number.
  if (end == kLast) return Item{{*first, kLastPossiblePart}, true};
  const std::optional<int> last = partNumber(end);
  if (!last || *last < *first) return std::nullopt;
  return Item{{*first, *last}};
}

// Sorted by start, then joined where they overlap or touch.
std::vector<PartRun> merged(std::vector<PartRun> runs) {
  std::sort(runs.begin(), runs.end(), [](PartRun a, PartRun b) { return a.first < b.first; });
  std::vector<PartRun> joined;
  for (const PartRun run : runs) {
    // Touching runs join: 1-3 then 4-6 gives 1-6, since 4 - 1 <= 3. first is at least 1, so the
    // subtraction cannot overflow.
    if (!joined.empty() && run.first - 1 <= joined.back().last) {
      joined.back().last = std::max(joined.back().last, run.last);
    } else {
      joined.push_back(run);
    }
  }
  return joined;
}

}  // namespace

std::optional<PartList> readPartList(std::string_view text) {
  std::vector<PartRun> runs;
  bool toLast = false;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    // On the last item, comma is npos and substr clamps the length to the rest. An empty item, as
    // in "1,,3", fails partNumber and rejects the list.
    const std::optional<Item> item = readItem(text.substr(start, comma - start));
    if (!item) return std::nullopt;
    runs.push_back(item->run);
    toLast = toLast || item->toLast;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return PartList{merged(std::move(runs)), toLast};
}

std::string partListText(const std::vector<int>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size();) {
    std::size_t end = i + 1;
    while (end < parts.size() && parts[end] == parts[end - 1] + 1) ++end;
    text += (text.empty() ? "" : ",") + std::to_string(parts[i]);
    if (end - i > 1) text += "-" + std::to_string(parts[end - 1]);
    i = end;
  }
  return text;
}

}  // namespace pindlewick
