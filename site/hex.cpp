/*
 * Spells each byte as two lower-case hex digits, high nibble first, e.g. 0x0A becomes "0a"; an
 * empty span gives "".
 */
#include "site/hex.h"

namespace pindlewick::site {

std::string lowerHex(std::span<const unsigned char> bytes) {
  constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (const unsigned char byte : bytes) {
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace pindlewick::site
