// platformEncryptOaepSha256 on Windows' own crypto API (CNG).
#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "site/rsa_oaep.h"

namespace pindlewick::site {
namespace {

struct ProviderCloser {
  void operator()(BCRYPT_ALG_HANDLE provider) const { ::BCryptCloseAlgorithmProvider(provider, 0); }
};
struct KeyDestroyer {
  void operator()(BCRYPT_KEY_HANDLE key) const { ::BCryptDestroyKey(key); }
};
using Provider = std::unique_ptr<std::remove_pointer_t<BCRYPT_ALG_HANDLE>, ProviderCloser>;
using Key = std::unique_ptr<std::remove_pointer_t<BCRYPT_KEY_HANDLE>, KeyDestroyer>;

Provider openRsaProvider() {
  BCRYPT_ALG_HANDLE provider = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&provider, BCRYPT_RSA_ALGORITHM, nullptr, 0))) return nullptr;
  return Provider(provider);
}

// The modulus has no leading zero byte, so its length in bits is that of its
// first byte plus eight for each byte after it.
ULONG bitLength(const Bytes& number) {
  ULONG bits = 8 * static_cast<ULONG>(number.size() - 1);
  for (unsigned char first = number.front(); first != 0; first >>= 1) ++bits;
  return bits;
}

// A public key blob: the header, then the exponent and the modulus, both big-endian.
Bytes publicKeyBlob(const RsaPublicKey& key) {
  BCRYPT_RSAKEY_BLOB header{};
  header.Magic = BCRYPT_RSAPUBLIC_MAGIC;
  header.BitLength = bitLength(key.modulus);
  header.cbPublicExp = static_cast<ULONG>(key.exponent.size());
  header.cbModulus = static_cast<ULONG>(key.modulus.size());
  Bytes blob(sizeof header);
  std::memcpy(blob.data(), &header, sizeof header);
  blob.insert(blob.end(), key.exponent.begin(), key.exponent.end());
  blob.insert(blob.end(), key.modulus.begin(), key.modulus.end());
  return blob;
}

Key importPublicKey(BCRYPT_ALG_HANDLE provider, const RsaPublicKey& key) {
  Bytes blob = publicKeyBlob(key);
  BCRYPT_KEY_HANDLE imported = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptImportKeyPair(provider, nullptr, BCRYPT_RSAPUBLIC_BLOB, &imported, blob.data(),
                                            static_cast<ULONG>(blob.size()), 0))) {
    return nullptr;
  }
  return Key(imported);
}

}  // namespace

std::optional<Bytes> platformEncryptOaepSha256(const RsaPublicKey& key, std::string_view plaintext) {
  // CNG counts the bytes of the key blob and of the text in ULONGs.
  constexpr std::size_t kMostBytes = std::numeric_limits<ULONG>::max() / 4;
  if (key.modulus.size() + key.exponent.size() > kMostBytes || plaintext.size() > kMostBytes) return std::nullopt;
  const Provider provider = openRsaProvider();
  const Key imported = provider ? importPublicKey(provider.get(), key) : nullptr;
  if (!imported) return std::nullopt;
  BCRYPT_OAEP_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM, nullptr, 0};
  auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(plaintext.data()));  // CNG only reads it
  const auto inputSize = static_cast<ULONG>(plaintext.size());
  Bytes ciphertext(key.modulus.size());
  ULONG written = 0;
  if (!BCRYPT_SUCCESS(::BCryptEncrypt(imported.get(), input, inputSize, &padding, nullptr, 0, ciphertext.data(),
                                      static_cast<ULONG>(ciphertext.size()), &written, BCRYPT_PAD_OAEP))) {
    return std::nullopt;
  }
  ciphertext.resize(written);
  return ciphertext;
}

}  // namespace pindlewick::site
