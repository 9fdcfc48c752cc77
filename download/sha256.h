// The SHA-256 digest of a stored file, fed as its bytes are written. The
// digest comes from the platform, one file each: sha256_openssl.cpp
// (libcrypto), sha256_win32.cpp (Windows' own crypto API); sha256.cpp spells
// it in hex.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pindlewick {

class Sha256 {
 public:
  using Digest = std::array<unsigned char, 32>;

  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  // Feeds the bytes of the file at path from `from` up to `end`; false when it
  // holds fewer or cannot be read.
  bool updateFromFile(const std::filesystem::path& path, std::int64_t end, std::int64_t from = 0);
  // The lower-case hex digest of everything fed (64 characters), or "" when the
  // platform offers no SHA-256. Feeding ends here.
  std::string finishHex();

 private:
  struct State;  // the platform's own
  // The digest of everything fed; nothing when the platform failed. Feeding
  // ends here.
  std::optional<Digest> finish();
  std::unique_ptr<State> state_;
};

}  // namespace pindlewick
