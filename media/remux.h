// Merges the two streams of a DASH download, each a single-track fragmented
// MP4 (ftyp, moov with mvex, sidx, moof+mdat pairs), into one ordinary MP4:
// ftyp, then moov, then one mdat, written in one sequential pass. Every sample
// is copied byte for byte with its decode and composition times, each track
// keeps its timescale, edit lists and sample entries. Only boxes are read,
// never codec data.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pindlewick {

struct RemuxFailure {
  enum class Kind {
    unreadable,  // an input cannot be opened or read
    malformed,   // boxes whose sizes do not fit, a sample outside its file, a layout not taken
    incomplete,  // an input shorter than its index (sidx) announces: a cut download
    encrypted,   // an encrypted stream (encv/enca): nothing of it can be stored
    unwritable,  // the output cannot be written or put in place
    cancelled,   // the progress callback asked to stop
  };
  Kind kind;
  std::string detail;  // what and where, for the log and the tests
};

struct RemuxInputs {
  std::filesystem::path video;
  std::optional<std::filesystem::path> audio;  // none: a silent video
};

// Bytes of the output written so far, of the total known before the first
// one; returns false to stop the merge.
using RemuxProgress = std::function<bool(std::int64_t written, std::int64_t total)>;

struct RemuxSettings {
  // From this size on, chunk offsets take co64 and the mdat a 64-bit size.
  // Tests lower it to prove those paths without writing 4 GiB.
  std::uint64_t largeFileLimit = std::uint64_t{1} << 32;
};

// What remux would refuse in one stream's header and index, found without
// writing anything: a caller learns of an encrypted stream before it
// fetches the other one. Nothing when the stream can be merged.
std::optional<RemuxFailure> checkStream(const std::filesystem::path& stream);

// Writes output's name + ".part" beside it and renames that to output only
// when complete, so a failed or cancelled merge never leaves a file named
// output (nor the .part). Nothing when merged.
std::optional<RemuxFailure> remux(const RemuxInputs& inputs, const std::filesystem::path& output,
                                  const RemuxProgress& progress = {}, const RemuxSettings& settings = {});

}  // namespace pindlewick
