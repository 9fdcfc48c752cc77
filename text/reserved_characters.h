// The characters a file name cannot or should not hold as they are: the ASCII
// ones Linux, Windows or FAT/exFAT cannot store, with the full-width forms
// that read the same, and the invisible ones that change how a name shows.
#pragma once

#include <string_view>

namespace pindlewick {

// The full-width form (UTF-8) of a reserved character, or "" for any other.
std::string_view fullWidthOfReserved(char32_t codePoint);

// Whether the character is a control character, or a Unicode direction or
// format character (a right-to-left override makes "P1 <RLO>gpj.exe.mp4"
// show as "P1 4pm.exe.jpg"): a name drops them.
bool isHiddenInNames(char32_t codePoint);

}  // namespace pindlewick
