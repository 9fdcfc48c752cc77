/*
 * Implements the checked cursor and box parsing: take alone moves the cursor, number builds
 * big-endian values from it, and readBoxHeader and nextBox build on both. Every view returned
 * points into the reader's bytes and lives only as long as they do.
 */
#include "media/box_reader.h"

namespace pindlewick::media {

void fail(RemuxFailure::Kind kind, std::string detail) { throw MediaFault{kind, std::move(detail)}; }

std::string nameOf(FourCC type) {
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>(type >> shift & 0xFF);
    name += c >= ' ' && c <= '~' ? c : '?';
  }
  return name;
}

std::string_view ByteReader::take(std::size_t size) {
  if (size > bytes_.size() - position_) fail(RemuxFailure::Kind::malformed, "a box ends inside its fields");
  const std::string_view taken = bytes_.substr(position_, size);
  position_ += size;
  return taken;
}

std::uint64_t ByteReader::number(std::size_t size) {
  std::uint64_t value = 0;
  // Bytes 01 02 give 0x0102, that is 258.
  for (const char byte : take(size)) value = value << 8 | static_cast<unsigned char>(byte);
  return value;
}

BoxHeader readBoxHeader(ByteReader& reader, std::uint64_t room) {
  BoxHeader header;
  header.size = reader.u32();
  header.type = reader.u32();
  // Size 1 means a 64-bit size follows the type; size 0 means the box takes all the room.
  if (header.size == 1) {
    header.size = reader.u64();
    header.headerSize = 16;
  } else if (header.size == 0) {
    header.size = room;
  }
  if (header.size < header.headerSize || header.size > room) {
    fail(RemuxFailure::Kind::malformed, "box '" + nameOf(header.type) + "' does not fit in its parent");
  }
  return header;
}

Box nextBox(ByteReader& reader) {
  const std::string_view rest = reader.rest();
  // The room starts at the header, so a box cannot claim bytes past what is left, and the size_t
  // cast below keeps every bit.
  const BoxHeader header = readBoxHeader(reader, rest.size());
  const auto size = static_cast<std::size_t>(header.size);
  reader.skip(size - header.headerSize);
  return {header.type, rest.substr(0, size), rest.substr(header.headerSize, size - header.headerSize)};
}

}  // namespace pindlewick::media
