// TestKeyPair on Windows' own crypto API (CNG).
#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <cstring>

#include "tests/site/rsa_test_key.h"

namespace pindlewick::site {

struct TestKeyPair::Pair {
  BCRYPT_ALG_HANDLE provider = nullptr;
  BCRYPT_KEY_HANDLE key = nullptr;
  // The key is destroyed before the provider it was made from.
  ~Pair() {
    if (key) ::BCryptDestroyKey(key);
    if (provider) ::BCryptCloseAlgorithmProvider(provider, 0);
  }
};

namespace {

// SHA-256 for OAEP with an empty label: null pointer, length 0.
BCRYPT_OAEP_PADDING_INFO oaepSha256() { return {BCRYPT_SHA256_ALGORITHM, nullptr, 0}; }

}  // namespace

std::optional<TestKeyPair> TestKeyPair::generate(int bits) {
  auto pair = std::make_unique<Pair>();
  // Open the provider, generate, then finalize, because the key cannot be used before it is
  // finalized. On any failure the partly filled Pair is released by its destructor.
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&pair->provider, BCRYPT_RSA_ALGORITHM, nullptr, 0)) ||
      !BCRYPT_SUCCESS(::BCryptGenerateKeyPair(pair->provider, &pair->key, static_cast<ULONG>(bits), 0)) ||
      !BCRYPT_SUCCESS(::BCryptFinalizeKeyPair(pair->key, 0))) {
    return std::nullopt;
  }
  return TestKeyPair(std::move(pair));
}

// Probes with a real encryption under a fresh 1024-bit key: a 1024-bit modulus gives a 128-byte
// ciphertext, the buffer's size. A CNG without OAEP fails the call, so the probe reports false.
bool TestKeyPair::platformDoesOaep() {
  const std::optional<TestKeyPair> pair = generate(1024);
  if (!pair) return false;
  BCRYPT_OAEP_PADDING_INFO padding = oaepSha256();
  UCHAR text[] = {'x'};
  UCHAR ciphertext[128];
  ULONG written = 0;
  // A static member may reach the private pair_ of the local pair.
  return BCRYPT_SUCCESS(::BCryptEncrypt(pair->pair_->key, text, sizeof text, &padding, nullptr, 0, ciphertext,
                                        sizeof ciphertext, &written, BCRYPT_PAD_OAEP));
}

TestKeyPair::TestKeyPair(std::unique_ptr<Pair> pair) : pair_(std::move(pair)) {}
TestKeyPair::TestKeyPair(TestKeyPair&&) noexcept = default;
TestKeyPair& TestKeyPair::operator=(TestKeyPair&&) noexcept = default;
TestKeyPair::~TestKeyPair() = default;

// The public blob is the header, then the exponent and the modulus, big-endian.
RsaPublicKey TestKeyPair::publicKey() const {
  UCHAR blob[1024];
  ULONG size = 0;
  // On success the export writes the blob's length into size.
  if (!BCRYPT_SUCCESS(::BCryptExportKey(pair_->key, nullptr, BCRYPT_RSAPUBLIC_BLOB, blob, sizeof blob, &size, 0))) {
    return {};
  }
  BCRYPT_RSAKEY_BLOB header;
  std::memcpy(&header, blob, sizeof header);
  const UCHAR* exponent = blob + sizeof header;
  // The header gives both lengths: a 1024-bit key with exponent 65537 has cbPublicExp 3 and
  // cbModulus 128, so the modulus starts 3 bytes after the header.
  const UCHAR* modulus = exponent + header.cbPublicExp;
  // Modulus first, then exponent, the same order the OpenSSL publicKey returns.
  return {Bytes(modulus, modulus + header.cbModulus), Bytes(exponent, exponent + header.cbPublicExp)};
}

std::optional<std::string> TestKeyPair::decrypt(const Bytes& ciphertext) const {
  BCRYPT_OAEP_PADDING_INFO padding = oaepSha256();
  // A copy, because BCryptDecrypt takes its input through a non-const pointer.
  Bytes input = ciphertext;
  // The ciphertext's length is enough, since an RSA plaintext is never longer.
  std::string plaintext(ciphertext.size(), '\0');
  ULONG written = 0;
  if (!BCRYPT_SUCCESS(::BCryptDecrypt(pair_->key, input.data(), static_cast<ULONG>(input.size()), &padding, nullptr,
                                      0, reinterpret_cast<PUCHAR>(plaintext.data()),
                                      static_cast<ULONG>(plaintext.size()), &written, BCRYPT_PAD_OAEP))) {
    return std::nullopt;
  }
  // written is the plaintext's real length, so the buffer is trimmed to it.
  plaintext.resize(written);
  return plaintext;
}

}  // namespace pindlewick::site
