/*
 * Gives the MD5 of the bytes as lower-case hex, or "" when md5Digest yields nothing.
 */
#include "site/md5.h"

#include "site/hex.h"

namespace pindlewick::site {

std::string md5Hex(std::string_view bytes) {
  const std::optional<Md5Digest> digest = md5Digest(bytes);
  return digest ? lowerHex(*digest) : std::string();
}

}  // namespace pindlewick::site
