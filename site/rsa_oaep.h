// RSA-OAEP encryption under a public key, with SHA-256 as the hash and as
// MGF1's hash and an empty label: what the site's cookie refresh asks for.
// The encryption comes from the platform, one file each: rsa_oaep_openssl.cpp
// (libcrypto), rsa_oaep_win32.cpp (Windows' CNG); rsa_oaep.cpp checks the key
// first, as neither platform refuses every key that would leak the text.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace pindlewick::site {

using Bytes = std::vector<unsigned char>;

// A public key as its two numbers, big-endian, leading zeros allowed.
struct RsaPublicKey {
  Bytes modulus;
  Bytes exponent;
};

// The ciphertext (as long as the modulus), or nothing when the key is no RSA
// key (an even modulus, an exponent that is even, 1 or not below the
// modulus), the plaintext is too long for it, or the platform offers no
// RSA-OAEP. OAEP draws a random seed: two calls give two ciphertexts.
std::optional<Bytes> encryptOaepSha256(const RsaPublicKey& key, std::string_view plaintext);

// The platform's part of it, on a key checked as above whose numbers have no
// leading zeros.
std::optional<Bytes> platformEncryptOaepSha256(const RsaPublicKey& key, std::string_view plaintext);

}  // namespace pindlewick::site
