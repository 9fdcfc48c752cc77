// The files a download keeps beside its target until the body is whole:
// TARGET.part holds the bytes, TARGET.part.meta what the first answer said
// of the resource, so that only the same resource ever continues the part,
// and which of its bytes the part holds when several connections wrote it.
// Names are cut elsewhere so that TARGET.part fits in 250 bytes; the suffixes
// of the record (and of TARGET.part.mnew, its next version while it is
// written) keep them within the 255 every file system allows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pindlewick {

// Bytes first to end (not included) of a file.
struct ByteSpan {
  std::int64_t first = 0;
  std::int64_t end = 0;
  bool operator==(const ByteSpan&) const = default;
};

// What the answer that started a part said of the resource, and which of its
// bytes the part holds.
struct PartOrigin {
  std::int64_t total = 0;  // the whole resource's size, never 0
  std::string validator;   // its strong ETag or else its Last-Modified (sent as If-Range); may be ""
  std::string resource{};  // the caller's name for the resource (TargetFile::resource); may be ""
  // Where several connections wrote into the part: the spans stored, in
  // order, apart and within the total. Without them the part holds the
  // resource's beginning, as long as the part is.
  std::optional<std::vector<ByteSpan>> done{};
};

std::filesystem::path partPathOf(const std::filesystem::path& target);

// The origin kept beside part; nothing when none is kept or it cannot be read.
std::optional<PartOrigin> readOrigin(const std::filesystem::path& part);
// Keeps origin beside part, replacing what was kept; with none, removes it
// (the part can then never be continued). False when it cannot be written.
bool keepOrigin(const std::filesystem::path& part, const std::optional<PartOrigin>& origin);

// Moves the whole, closed part onto target (replacing a file there) and
// removes its origin. False when the move fails; target is then as it was.
bool replaceTargetWith(const std::filesystem::path& part, const std::filesystem::path& target);

}  // namespace pindlewick
