// The SHA-256 digest on OpenSSL's libcrypto.
#include <openssl/evp.h>

#include "download/sha256.h"

namespace pindlewick {

// failed is sticky. Once it is set, update does nothing and finish yields nothing.
struct Sha256::State {
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context;
  bool failed = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context.reset(EVP_MD_CTX_new());
  // The context must exist and be set up for SHA-256 before any update.
  state_->failed = !state_->context || EVP_DigestInit_ex(state_->context.get(), EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view bytes) {
  if (!state_ || state_->failed) return;
  state_->failed = EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1;
}

std::optional<Sha256::Digest> Sha256::finish() {
  // Moving the state out ends feeding. Afterwards state_ is null, so update does nothing and
  // another finish returns nothing.
  const std::unique_ptr<State> state = std::move(state_);
  Digest digest;
  unsigned int length = 0;
  if (!state || state->failed || EVP_DigestFinal_ex(state->context.get(), digest.data(), &length) != 1 ||
      length != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace pindlewick
