/*
 * Parses a Content-Range value strictly: the unit may be in any letter case, and anything else
 * malformed gives nothing.
 */
#include "download/content_range.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace pindlewick {
namespace {

// A run of decimal digits that is all of text and fits in 63 bits.
std::optional<std::int64_t> number(std::string_view text) {
  // Signs, spaces and empty text are rejected here; from_chars then rejects values that overflow
  // 63 bits.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool startsWithUnit(std::string_view value) {
  constexpr std::string_view unit = "bytes ";
  // The size check requires something after "bytes ". Only the value's characters are lower-cased,
  // since the unit is already lower case.
  return value.size() > unit.size() &&
         std::equal(unit.begin(), unit.end(), value.begin(), [](char a, char b) {
           return a == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view value) {
  if (!startsWithUnit(value)) return std::nullopt;
  value.remove_prefix(6);
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view spanText = value.substr(0, slash);
  const std::string_view totalText = value.substr(slash + 1);

  ContentRange range;
  // For example, "bytes 0-99/100" gives span {0, 99} with total 100, while "bytes 0-100/100" is
  // rejected because last must stay below total.
  if (totalText != "*") {
    range.total = number(totalText);
    if (!range.total) return std::nullopt;
  }
  if (spanText == "*") {
    // "*/*" says nothing at all.
    return range.total ? std::optional(range) : std::nullopt;
  }
  const std::size_t dash = spanText.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto first = number(spanText.substr(0, dash));
  const auto last = number(spanText.substr(dash + 1));
  if (!first || !last || *first > *last || (range.total && *last >= *range.total)) return std::nullopt;
  range.span = ContentRange::Span{*first, *last};
  return range;
}

}  // namespace pindlewick
