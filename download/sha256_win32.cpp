// The SHA-256 digest on Windows' own crypto API (CNG).
#include <windows.h>
// after windows.h, which it needs
#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <type_traits>

#include "download/sha256.h"

namespace pindlewick {

struct Sha256::State {
  struct CloseProvider {
    void operator()(BCRYPT_ALG_HANDLE provider) const { ::BCryptCloseAlgorithmProvider(provider, 0); }
  };
  struct DestroyHash {
    void operator()(BCRYPT_HASH_HANDLE hash) const { ::BCryptDestroyHash(hash); }
  };
  std::unique_ptr<std::remove_pointer_t<BCRYPT_ALG_HANDLE>, CloseProvider> provider;
  std::unique_ptr<std::remove_pointer_t<BCRYPT_HASH_HANDLE>, DestroyHash> hash;  // destroyed first
  bool failed = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  BCRYPT_ALG_HANDLE provider = nullptr;
  if (BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    state_->provider.reset(provider);
  }
  // The hash object lives in memory CNG allocates itself (no buffer given).
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (provider && BCRYPT_SUCCESS(::BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) {
    state_->hash.reset(hash);
  }
  state_->failed = !state_->hash;
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

// CNG takes at most a ULONG of bytes per call.
void Sha256::update(std::string_view bytes) {
  while (state_ && !state_->failed && !bytes.empty()) {
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max()));
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));  // CNG only reads it
    state_->failed = !BCRYPT_SUCCESS(::BCryptHashData(state_->hash.get(), data, chunk, 0));
    bytes.remove_prefix(chunk);
  }
}

std::optional<Sha256::Digest> Sha256::finish() {
  const std::unique_ptr<State> state = std::move(state_);
  Digest digest;
  if (!state || state->failed ||
      !BCRYPT_SUCCESS(::BCryptFinishHash(state->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0))) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace pindlewick
