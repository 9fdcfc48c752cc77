/*
 * Maps each of the nine ASCII characters a file name cannot hold to its full-width UTF-8
 * look-alike by scanning a fixed table, and flags control and direction characters for dropping;
 * nothing is shared but the constant table.
 */
#include "text/reserved_characters.h"

#include <array>

namespace pindlewick {
namespace {

struct Replacement {
  char reserved;
  std::string_view fullWidth;
};

constexpr std::array<Replacement, 9> kReplacements = {{
    {'/', "／"}, {'\\', "＼"}, {':', "："}, {'*', "＊"}, {'?', "？"},
    {'"', "＂"}, {'<', "＜"}, {'>', "＞"}, {'|', "｜"},
}};

bool within(char32_t codePoint, char32_t first, char32_t last) {
  return codePoint >= first && codePoint <= last;
}

}  // namespace

std::string_view fullWidthOfReserved(char32_t codePoint) {
  for (const Replacement& replacement : kReplacements) {
    // All table keys are ASCII, so widening them to char32_t is exact; a code point such as U+FF0F
    // matches none and yields the empty view.
    if (char32_t(replacement.reserved) == codePoint) return replacement.fullWidth;
  }
  return {};
}

bool isHiddenInNames(char32_t codePoint) {
  // DEL 0x7F and the C1 controls 0x80–0x9F count too, and so does a tab (0x09), which is below
  // 0x20.
  const bool control = codePoint < 0x20 || within(codePoint, 0x7F, 0x9F);
  // The marks (LRM, RLM), embeddings and overrides, isolates, and the byte
  // order mark.
  const bool direction = within(codePoint, 0x200E, 0x200F) || within(codePoint, 0x202A, 0x202E) ||
                         within(codePoint, 0x2066, 0x2069) || codePoint == 0xFEFF;
  return control || direction;
}

}  // namespace pindlewick
