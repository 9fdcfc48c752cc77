// File names on Windows: the limit counts UTF-16 units, and some names open a
// device whatever their extension.
#include <algorithm>
#include <array>

#include "text/file_name.h"

namespace pindlewick {

std::size_t fileNameUnits(char32_t codePoint) { return codePoint < 0x10000 ? 1 : 2; }

bool namesDevice(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  if (!stem.starts_with("COM") && !stem.starts_with("LPT")) return false;
  // A digit 1 to 9, or a superscript one, two or three (UTF-8), which
  // Windows takes for the same ports.
  constexpr std::array<std::string_view, 3> kSuperscripts = {"\u00B9", "\u00B2", "\u00B3"};
  const std::string_view number = std::string_view(stem).substr(3);
  const bool digit = number.size() == 1 && number[0] >= '1' && number[0] <= '9';
  return digit || std::find(kSuperscripts.begin(), kSuperscripts.end(), number) != kSuperscripts.end();
}

}  // namespace pindlewick
