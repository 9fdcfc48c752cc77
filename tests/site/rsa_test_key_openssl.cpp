// TestKeyPair on OpenSSL's libcrypto.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "tests/site/rsa_test_key.h"

namespace pindlewick::site {

// Owns the EVP_PKEY; EVP_PKEY_free takes null, so a Pair whose generation failed is destroyed with
// no effect.
struct TestKeyPair::Pair {
  EVP_PKEY* key = nullptr;
  ~Pair() { EVP_PKEY_free(key); }
};

namespace {

// One RSA parameter as big-endian bytes without leading zeros, sized by BN_num_bytes; empty when
// the key lacks it. Example: an exponent of 65537 gives three bytes, 01 00 01.
Bytes bigEndian(EVP_PKEY* key, const char* name) {
  BIGNUM* number = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &number) != 1) return {};
  Bytes bytes(static_cast<std::size_t>(BN_num_bytes(number)));
  BN_bn2bin(number, bytes.data());
  BN_free(number);
  return bytes;
}

}  // namespace

std::optional<TestKeyPair> TestKeyPair::generate(int bits) {
  auto pair = std::make_unique<Pair>();
  // EVP_RSA_gen picks the public exponent itself and returns null when generation fails.
  pair->key = EVP_RSA_gen(static_cast<unsigned int>(bits));
  if (!pair->key) return std::nullopt;
  return TestKeyPair(std::move(pair));
}

// libcrypto's RSA has OAEP with SHA-256, so there is nothing to probe.
bool TestKeyPair::platformDoesOaep() { return true; }

TestKeyPair::TestKeyPair(std::unique_ptr<Pair> pair) : pair_(std::move(pair)) {}
TestKeyPair::TestKeyPair(TestKeyPair&&) noexcept = default;
TestKeyPair& TestKeyPair::operator=(TestKeyPair&&) noexcept = default;
TestKeyPair::~TestKeyPair() = default;

RsaPublicKey TestKeyPair::publicKey() const {
  return {bigEndian(pair_->key, OSSL_PKEY_PARAM_RSA_N), bigEndian(pair_->key, OSSL_PKEY_PARAM_RSA_E)};
}

std::optional<std::string> TestKeyPair::decrypt(const Bytes& ciphertext) const {
  EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, pair_->key, nullptr);
  std::optional<std::string> plaintext;
  // size starts as the buffer's capacity and EVP_PKEY_decrypt overwrites it with the plaintext's
  // length; an RSA plaintext is never longer than its ciphertext.
  std::size_t size = ciphertext.size();
  std::string buffer(size, '\0');
  // Both the OAEP digest and the MGF1 digest are SHA-256, and the label stays empty, as the header
  // requires; any failing step leaves plaintext empty.
  if (context && EVP_PKEY_decrypt_init(context) == 1 &&
      EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) == 1 &&
      EVP_PKEY_CTX_set_rsa_oaep_md(context, EVP_sha256()) == 1 &&
      EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha256()) == 1 &&
      EVP_PKEY_decrypt(context, reinterpret_cast<unsigned char*>(buffer.data()), &size, ciphertext.data(),
                       ciphertext.size()) == 1) {
    buffer.resize(size);
    plaintext = buffer;
  }
  // Reached on every path; EVP_PKEY_CTX_free takes null when creating the context failed.
  EVP_PKEY_CTX_free(context);
  return plaintext;
}

}  // namespace pindlewick::site
