// The one reader of a Content-Range field: what part of which whole a 206 or
// a 416 answer speaks of.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pindlewick {

struct ContentRange {
  struct Span {
    std::int64_t first = 0;
    std::int64_t last = 0;  // inclusive
  };
  std::optional<Span> span;           // none in "bytes */N"
  std::optional<std::int64_t> total;  // none in "bytes a-b/*"
};

// "bytes a-b/N", "bytes a-b/*" or "bytes */N" (the unit in any letter case),
// with a <= b < N; nothing for anything else.
std::optional<ContentRange> parseContentRange(std::string_view value);

}  // namespace pindlewick
