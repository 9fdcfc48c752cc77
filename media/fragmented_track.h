// One input of the merge: a single-track fragmented MP4 read into what the
// output needs of it, the boxes to copy and one entry per sample. The sample
// data itself stays in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/box_reader.h"

namespace pindlewick::media {

// The bytes of an input, read at any offset; a read that cannot be served
// whole is a MediaFault.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  virtual void read(std::uint64_t offset, char* data, std::size_t size) = 0;
};

struct Sample {
  std::uint64_t offset = 0;  // in the input
  std::uint32_t size = 0;
  std::uint32_t duration = 0;
  std::int32_t compositionOffset = 0;
  bool sync = true;
};

struct Edit {
  std::uint64_t duration = 0;  // in the movie timescale
  std::int64_t mediaTime = 0;  // in the track's timescale; -1: an empty edit
  std::uint32_t rate = 0x00010000;
};

struct Track {
  std::uint32_t headerFlags = 0;  // tkhd's
  std::string headerTail;         // tkhd from layer to height: kept as it is
  std::uint32_t timescale = 0;
  std::string language;           // mdhd's last 4 bytes
  std::string handler;            // hdlr, whole
  std::string mediaHeaders;       // minf's boxes but stbl (vmhd or smhd, dinf), whole
  std::string sampleDescriptions; // stsd, whole
  std::uint32_t movieTimescale = 0;  // of the input, which its edits count in
  std::vector<Edit> edits;
  std::uint64_t firstDecodeTime = 0;
  std::vector<Sample> samples;
  std::vector<FourCC> brands;     // compatible brands of its ftyp
};

// Refuses a stream shorter than its sidx announces, samples outside the
// file, boxes that do not fit and encrypted sample entries.
Track readFragmentedTrack(ByteSource& source);

}  // namespace pindlewick::media
