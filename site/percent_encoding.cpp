/*
 * Percent-encodes bytes with upper-case hex, keeping only those a predicate accepts. On top of it
 * sit the unreserved-set encoding and the joining of name/value pairs into a query or form body.
 */
#include "site/percent_encoding.h"

namespace pindlewick::site {

std::string percentEncoded(std::string_view bytes, bool (*keep)(unsigned char byte)) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string encoded;
  // The reserve covers the case where every byte is kept; each encoded byte takes three
  // characters, so the string may grow past it.
  encoded.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (keep(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      // The high nibble comes first, so a blank (0x20) becomes "%20" and 0xE4 becomes "%E4".
      encoded += kHexDigits[byte >> 4];
      encoded += kHexDigits[byte & 0x0F];
    }
  }
  return encoded;
}

namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

}  // namespace

std::string unreservedEncoded(std::string_view text) { return percentEncoded(text, isUnreserved); }

std::string encodedFields(std::span<const std::pair<std::string, std::string>> fields) {
  std::string encoded;
  for (const auto& [name, value] : fields) {
    if (!encoded.empty()) encoded += '&';
    // Names and values are encoded separately, so an "=" or "&" inside a value becomes "%3D" or
    // "%26" and cannot split a field.
    encoded += unreservedEncoded(name) + '=' + unreservedEncoded(value);
  }
  return encoded;
}

}  // namespace pindlewick::site
