// Parts given as a list rather than the window's range, as the command line's
// --parts takes them ("1,3,5-7", "3-LAST"), and parts written back in that form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pindlewick {

// first..last, both included.
struct PartRun {
  int first = 1;
  int last = 1;
  bool operator==(const PartRun&) const = default;
};

struct PartList {
  // Ascending and apart: runs that overlap or touch are one.
  std::vector<PartRun> runs;
  // The last run goes on to the video's last part, whatever that is.
  bool endsAtLast = false;
  bool operator==(const PartList&) const = default;
};

// Items separated by commas, each "N", "N-M" (N <= M) or "N-LAST", numbers
// from 1; duplicates and order do not matter. nullopt for anything else
// ("", "1,,3", "x", "2-", "7-5"), which never stands for "all".
std::optional<PartList> readPartList(std::string_view text);

// Parts (ascending, each once) as a list readPartList reads, each run of
// consecutive parts as a range: 2 5 6 7 gives "2,5-7".
std::string partListText(const std::vector<int>& parts);

}  // namespace pindlewick
