// The output planned before its first byte: samples grouped into chunks of
// about a second, the tracks' chunks interleaved by decode time, and the
// ftyp, moov and mdat header that go before them, computed exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/fragmented_track.h"

namespace pindlewick::media {

struct Chunk {
  std::size_t track = 0;
  std::size_t firstSample = 0;
  std::size_t sampleCount = 0;
  std::uint64_t inputOffset = 0;  // its samples lie one after another there
  std::uint64_t size = 0;
  std::uint64_t decodeTime = 0;   // of its first sample, from the track's first
};

struct OutputPlan {
  std::string head;           // ftyp, moov and the mdat's header
  std::vector<Chunk> chunks;  // in the order the mdat holds them
  std::uint64_t totalSize = 0;
};

// Tracks numbered from 1 in the order given; the first one is the video.
OutputPlan planOutput(const std::vector<Track>& tracks, std::uint64_t largeFileLimit);

}  // namespace pindlewick::media
