// libcurl hands a body to its write callback in pieces of at most 16 KiB,
// however much one receive brought. A system call per piece costs more than
// the copy that gathers a receive's pieces into fewer writes, so the pieces
// are held here until the receive ends or the holder is full.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace pindlewick {

class WriteGather {
 public:
  // capacity: the most held at once, at least pieceSize; pieceSize: the
  // size of every piece of a receive but its last, which is shorter (or as
  // long, by chance).
  WriteGather(std::size_t capacity, std::size_t pieceSize)
      : bytes_(std::make_unique_for_overwrite<char[]>(capacity)), capacity_(capacity), pieceSize_(pieceSize) {}

  // Takes one piece of at most pieceSize bytes. What is held goes to store
  // (all of it, in one call, in order) after a short piece, the last of its
  // receive, so that a slow body is stored as it arrives, and when another
  // whole piece would not fit. False when store fails.
  template <typename Store>
  bool add(std::string_view piece, Store&& store) {
    std::memcpy(bytes_.get() + held_, piece.data(), piece.size());
    held_ += piece.size();
    const bool receiveEnded = piece.size() < pieceSize_;
    return receiveEnded || held_ + pieceSize_ > capacity_ ? flush(store) : true;
  }

  // Hands what is held to store, if anything: at the end of a body, cut or
  // whole. False when store fails.
  template <typename Store>
  bool flush(Store&& store) {
    if (held_ == 0) return true;
    const std::string_view bytes(bytes_.get(), held_);
    held_ = 0;
    return store(bytes);
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_;
  std::size_t pieceSize_;
  std::size_t held_ = 0;
};

}  // namespace pindlewick
