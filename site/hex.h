// Bytes spelled as lower-case hex, two digits each, as the site writes its
// digests and ciphertexts.
#pragma once

#include <span>
#include <string>

namespace pindlewick::site {

std::string lowerHex(std::span<const unsigned char> bytes);

}  // namespace pindlewick::site
