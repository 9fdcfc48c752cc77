// A throw-away RSA key pair the platform makes, so a test can decrypt what
// encryptOaepSha256 encrypted with its public half. One file each:
// rsa_test_key_openssl.cpp, rsa_test_key_win32.cpp.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "site/rsa_oaep.h"

namespace pindlewick::site {

class TestKeyPair {
 public:
  // Nothing when the platform cannot make one.
  static std::optional<TestKeyPair> generate(int bits);
  // Whether the platform's own RSA-OAEP with SHA-256 works on a pair it made.
  // Wine's CNG (8.0) has no OAEP at all, so there the adapter cannot be shown.
  static bool platformDoesOaep();

  TestKeyPair(TestKeyPair&&) noexcept;
  TestKeyPair& operator=(TestKeyPair&&) noexcept;
  ~TestKeyPair();

  RsaPublicKey publicKey() const;
  // The plaintext of an RSA-OAEP (SHA-256, empty label) ciphertext; nothing
  // when it does not decrypt.
  std::optional<std::string> decrypt(const Bytes& ciphertext) const;

 private:
  struct Pair;
  explicit TestKeyPair(std::unique_ptr<Pair> pair);
  std::unique_ptr<Pair> pair_;
};

}  // namespace pindlewick::site
