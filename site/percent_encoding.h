// Percent-encoding of bytes, with upper-case hex digits.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace pindlewick::site {

// Every byte for which keep is false becomes %XX.
std::string percentEncoded(std::string_view bytes, bool (*keep)(unsigned char byte));

// Every byte but the unreserved ones (letters, digits, "-._~") as %XX, so a
// blank is "%20", never "+".
std::string unreservedEncoded(std::string_view text);

// "name=value&…" in the order given, names and values unreservedEncoded: a
// query, or the body of a form the site's POST requests take.
std::string encodedFields(std::span<const std::pair<std::string, std::string>> fields);

}  // namespace pindlewick::site
