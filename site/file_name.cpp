/*
 * Builds a part's ".mp4" file name. It picks the part's title or the video's title by the part
 * count, makes its characters storable, and trims blanks and trailing dots. Videos with several
 * parts get a "P" number zero-padded to the width of the count, and storableFileName gets the
 * joined name last.
 */
#include "site/file_name.h"

#include <algorithm>
#include <array>

#include "text/file_name.h"

namespace pindlewick::site {
namespace {

constexpr std::string_view kExtension = ".mp4";

// The blanks trimmed at both ends, as UTF-8: ASCII space, no-break space and ideographic space.
constexpr std::array<std::string_view, 3> kBlanks = {" ", "\u00A0", "\u3000"};

bool dropPrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool dropSuffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

// Drops at most one blank per call with the given dropper; any_of stops at the first blank that
// matched, and true tells the caller's loop to try again.
bool dropBlank(std::string_view& text, bool (*drop)(std::string_view&, std::string_view)) {
  return std::any_of(kBlanks.begin(), kBlanks.end(), [&](std::string_view blank) { return drop(text, blank); });
}

std::string_view trimmed(std::string_view text) {
  while (dropBlank(text, dropPrefix)) {
  }
  // Trailing blanks and dots go in any mix, e.g. "Title . ." loses ".", " ", "." and " " in turn
  // to leave "Title"; leading dots are kept.
  while (dropBlank(text, dropSuffix) || dropSuffix(text, ".")) {
  }
  return text;
}

std::string zeroPadded(int number, int width) {
  std::string digits = std::to_string(number);
  if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, width - digits.size(), '0');
  return digits;
}

}  // namespace

std::string partFileName(std::string_view videoTitle, std::string_view partTitle, int number,
                         int partCount) {
  const std::string title = storableCharacters(partCount > 1 ? partTitle : videoTitle);
  const std::string cleanTitle(trimmed(title));
  std::string stem;
  if (partCount <= 1) {
    // A single-part video whose trimmed title is empty is named by its unpadded number, e.g. "P1".
    stem = cleanTitle.empty() ? "P" + std::to_string(number) : cleanTitle;
  } else {
    // The width is the digit count of partCount, so part 7 of 12 becomes "P07" and part 3 of 100
    // becomes "P003".
    const std::string prefix = "P" + zeroPadded(number, static_cast<int>(std::to_string(partCount).size()));
    stem = cleanTitle.empty() ? prefix : prefix + " " + cleanTitle;
  }
  return storableFileName(stem + std::string(kExtension));
}

}  // namespace pindlewick::site
