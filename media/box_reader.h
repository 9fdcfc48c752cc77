// Reading ISO BMFF boxes: big-endian fields out of bytes in memory, box
// headers checked against the room their parent leaves. Every overrun is a
// MediaFault, never a read outside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "media/remux.h"

namespace pindlewick::media {

// What stops a merge midway; remux() returns it as its RemuxFailure.
struct MediaFault {
  RemuxFailure::Kind kind;
  std::string detail;
};
[[noreturn]] void fail(RemuxFailure::Kind kind, std::string detail);

using FourCC = std::uint32_t;
constexpr FourCC boxType(const char (&name)[5]) {
  return static_cast<FourCC>(static_cast<unsigned char>(name[0])) << 24 |
         static_cast<FourCC>(static_cast<unsigned char>(name[1])) << 16 |
         static_cast<FourCC>(static_cast<unsigned char>(name[2])) << 8 | static_cast<unsigned char>(name[3]);
}
std::string nameOf(FourCC type);

class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
  std::uint64_t u64() { return number(8); }
  std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t s64() { return static_cast<std::int64_t>(u64()); }
  // Version in the top 8 bits, flags in the low 24: a full box's header.
  std::uint32_t versionAndFlags() { return u32(); }
  std::string_view take(std::size_t size);
  void skip(std::size_t size) { take(size); }
  std::string_view rest() const { return bytes_.substr(position_); }
  bool atEnd() const { return position_ == bytes_.size(); }

 private:
  std::uint64_t number(std::size_t size);

  std::string_view bytes_;
  std::size_t position_ = 0;
};

struct BoxHeader {
  FourCC type = 0;
  std::uint64_t size = 0;  // header included
  std::uint32_t headerSize = 8;
};
// A header at the reader's position, for a box that may take room bytes
// (size 0 means all of them).
BoxHeader readBoxHeader(ByteReader& reader, std::uint64_t room);

struct Box {
  FourCC type = 0;
  std::string_view whole;
  std::string_view payload;
};
Box nextBox(ByteReader& reader);

template <class Visit>
void forEachBox(std::string_view payload, Visit visit) {
  ByteReader reader(payload);
  while (!reader.atEnd()) visit(nextBox(reader));
}

}  // namespace pindlewick::media
