// What the digest does alike on every platform: reading a file into it and
// spelling it in hex.
#include "download/sha256.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace pindlewick {

bool Sha256::updateFromFile(const std::filesystem::path& path, std::int64_t size) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> buffer(std::size_t{1} << 20);
  while (size > 0 && file) {
    const auto wanted = static_cast<std::streamsize>(std::min<std::int64_t>(size, std::ssize(buffer)));
    file.read(buffer.data(), wanted);
    const std::streamsize got = file.gcount();
    update(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    size -= got;
  }
  return size == 0;
}

std::string Sha256::finishHex() {
  constexpr char kDigits[] = "0123456789abcdef";
  const std::optional<Digest> digest = finish();
  if (!digest) return {};
  std::string hex;
  for (const unsigned char byte : *digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

}  // namespace pindlewick
