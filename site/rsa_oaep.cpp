/*
 * Strips leading zero bytes from both numbers of a public key and refuses keys that cannot be RSA
 * keys. Only then does the stripped key go to the platform's OAEP encryption, which relies on
 * receiving it in that form.
 */
#include "site/rsa_oaep.h"

#include <algorithm>

namespace pindlewick::site {
namespace {

Bytes withoutLeadingZeros(const Bytes& number) {
  return Bytes(std::find_if(number.begin(), number.end(), [](unsigned char byte) { return byte != 0; }),
               number.end());
}

// An empty number, such as an all-zero one after stripping, counts as even and is refused.
bool isOdd(const Bytes& number) { return !number.empty() && (number.back() & 1) != 0; }

// Both without leading zeros.
bool isBelow(const Bytes& number, const Bytes& bound) {
  // Without leading zeros the shorter number is the smaller one; equal lengths compare byte by
  // byte as big-endian, e.g. {0x01,0x00} is below {0x01,0x01}.
  if (number.size() != bound.size()) return number.size() < bound.size();
  return std::lexicographical_compare(number.begin(), number.end(), bound.begin(), bound.end());
}

}  // namespace

std::optional<Bytes> encryptOaepSha256(const RsaPublicKey& key, std::string_view plaintext) {
  const RsaPublicKey checked{withoutLeadingZeros(key.modulus), withoutLeadingZeros(key.exponent)};
  // With exponent 1 the ciphertext would equal the padded message, which anyone can unpad, so it
  // is refused like an even exponent.
  const bool exponentIsOne = checked.exponent == Bytes{1};
  if (!isOdd(checked.modulus) || !isOdd(checked.exponent) || exponentIsOne ||
      !isBelow(checked.exponent, checked.modulus)) {
    return std::nullopt;
  }
  return platformEncryptOaepSha256(checked, plaintext);
}

}  // namespace pindlewick::site
