// What the digest does alike on every platform: reading a file into it and
// spelling it in hex.
#include "download/sha256.h"

#include <algorithm>
#include <vector>

#include "download/local_file.h"

namespace pindlewick {

// Reads at most 1 MiB at a time until end-from bytes are fed. A read of 0 before that means the
// file is shorter, so the result is false. With end at or before from, nothing is read and the
// result is true.
bool Sha256::updateFromFile(const std::filesystem::path& path, std::int64_t end, std::int64_t from) {
  LocalFile file = LocalFile::open(path, LocalFile::Mode::read);
  if (!file.isOpen() || !file.seek(from)) return false;
  std::int64_t size = end - from;
  std::vector<char> buffer(std::size_t{1} << 20);
  while (size > 0) {
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(size, std::ssize(buffer)));
    const std::optional<std::size_t> got = file.read(buffer.data(), wanted);
    if (!got || *got == 0) return false;
    update(std::string_view(buffer.data(), *got));
    size -= static_cast<std::int64_t>(*got);
  }
  return true;
}

// Each byte becomes two digits, high half first: 0x3c gives "3c". A failed digest gives "".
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
