// platformEncryptOaepSha256 on OpenSSL's libcrypto.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <memory>

#include "site/rsa_oaep.h"

namespace pindlewick::site {
namespace {

// Turns an OpenSSL free function into a unique_ptr deleter, so every handle below is released on
// each return path, including the early failures.
template <auto free>
struct Freer {
  template <typename T>
  void operator()(T* object) const {
    free(object);
  }
};
using Number = std::unique_ptr<BIGNUM, Freer<BN_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Freer<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Freer<OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;

Number bigEndianNumber(const Bytes& bytes) {
  // BN_bin2bn reads the bytes as big-endian; a null result is checked by publicKey before any use.
  return Number(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// Builds the public key from its n and e parameters through OSSL_PARAM_BLD and EVP_PKEY_fromdata;
// any step that fails gives a null Key.
Key publicKey(const RsaPublicKey& key) {
  const Number modulus = bigEndianNumber(key.modulus);
  const Number exponent = bigEndianNumber(key.exponent);
  const ParamBuilder builder(OSSL_PARAM_BLD_new());
  if (!modulus || !exponent || !builder ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()) != 1) {
    return nullptr;
  }
  const Params params(OSSL_PARAM_BLD_to_param(builder.get()));
  const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  // made is handed to a Key only after EVP_PKEY_fromdata has succeeded.
  EVP_PKEY* made = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    return nullptr;
  }
  return Key(made);
}

// Sets OAEP padding with SHA-256 as both the OAEP digest and the MGF1 digest; no label is set, so
// it stays empty, as rsa_oaep.h requires.
KeyContext oaepContext(EVP_PKEY* key) {
  KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(context.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(context.get(), EVP_sha256()) != 1) {
    return nullptr;
  }
  return context;
}

}  // namespace

std::optional<Bytes> platformEncryptOaepSha256(const RsaPublicKey& key, std::string_view plaintext) {
  const Key made = publicKey(key);
  // Without a key no context is made, so a failure in either step reaches the one null check
  // below.
  const KeyContext context = made ? oaepContext(made.get()) : nullptr;
  if (!context) return std::nullopt;
  // OpenSSL takes the text as unsigned bytes; the cast reinterprets the view's chars without
  // copying them.
  const auto* input = reinterpret_cast<const unsigned char*>(plaintext.data());
  std::size_t size = 0;
  // The first call passes a null output and only sets size to the buffer the ciphertext needs.
  if (EVP_PKEY_encrypt(context.get(), nullptr, &size, input, plaintext.size()) != 1) return std::nullopt;
  Bytes ciphertext(size);
  // The second call writes the ciphertext and sets size to the bytes written, which the resize
  // applies. A plaintext too long for the modulus makes either call fail and gives nothing.
  if (EVP_PKEY_encrypt(context.get(), ciphertext.data(), &size, input, plaintext.size()) != 1) return std::nullopt;
  ciphertext.resize(size);
  return ciphertext;
}

}  // namespace pindlewick::site
