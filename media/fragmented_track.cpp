/*
 * Reads a one-track fragmented MP4 from a ByteSource into a Track, stepping over top-level boxes
 * by their headers and loading only the payloads of ftyp, moov, sidx and moof, each under a size
 * cap. The moov fills the track's header fields and leaves the trex defaults in a FragmentState.
 * Each sidx is checked against the file's length. Each moof then appends samples with absolute
 * file offsets, while the state carries the running decode time across fragments. A moof needs a
 * moov and a sidx before it, and the file must yield all three and at least one sample.
 */
#include "media/fragmented_track.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace pindlewick::media {
namespace {

using Kind = RemuxFailure::Kind;

// Load limits, checked before anything is allocated.
constexpr std::uint64_t kMaxMovieBytes = 64 << 20;
constexpr std::uint64_t kMaxFragmentBytes = 16 << 20;
constexpr std::size_t kMaxSamples = 8'000'000;
constexpr std::uint32_t kMaxEdits = 1000;

// tfhd and trun flags.
constexpr std::uint32_t kBaseDataOffset = 0x1, kDescriptionIndex = 0x2, kDefaultDuration = 0x8,
                        kDefaultSize = 0x10, kDefaultFlags = 0x20, kBaseIsMoof = 0x20000;
// The trun flags 0x100 to 0x800 each add one 4-byte field to every sample; readRun counts them
// with popcount.
constexpr std::uint32_t kDataOffset = 0x1, kFirstSampleFlags = 0x4, kSampleDuration = 0x100,
                        kSampleSize = 0x200, kSampleFlags = 0x400, kCompositionOffset = 0x800;
constexpr std::uint32_t kNonSync = 0x10000;

// Values for the fields a trun leaves out: trex's for the whole file, replaced field by field by
// each tfhd that gives its own.
struct SampleDefaults {
  std::uint32_t duration = 0, size = 0, flags = 0;
};

// Where the next samples go, across the fragments of one file.
struct FragmentState {
  std::uint64_t fileSize = 0;
  // The sum of the sample durations read so far, counted from the first tfdt on; each later tfdt
  // must equal it.
  std::uint64_t decodeTime = 0;
  SampleDefaults trackDefaults;  // trex's
};

std::uint32_t versionOf(std::uint32_t versionAndFlags) { return versionAndFlags >> 24; }

// Version 1 has 64-bit creation and modification times and version 0 has 32-bit ones, hence 16 or
// 8 bytes before the timescale.
void readMovieHeader(ByteReader reader, Track& track) {
  reader.skip(versionOf(reader.versionAndFlags()) == 1 ? 16 : 8);
  track.movieTimescale = reader.u32();
  if (track.movieTimescale == 0) fail(Kind::malformed, "the movie's timescale is 0");
}

void readTrackHeader(ByteReader reader, Track& track) {
  const std::uint32_t versionAndFlags = reader.versionAndFlags();
  track.headerFlags = versionAndFlags & 0xFFFFFF;
  // Skips the times, track ID, reserved field and duration, 32 bytes in version 1 and 20 in
  // version 0; the 60 bytes after them are laid out alike in both versions.
  reader.skip(versionOf(versionAndFlags) == 1 ? 32 : 20);
  track.headerTail = reader.take(60);
}

void readEdits(std::string_view edts, Track& track) {
  forEachBox(edts, [&](const Box& box) {
    if (box.type != boxType("elst")) return;
    ByteReader reader(box.payload);
    const bool wide = versionOf(reader.versionAndFlags()) == 1;
    const std::uint32_t count = reader.u32();
    if (count > kMaxEdits) fail(Kind::malformed, "too many edits");
    for (std::uint32_t i = 0; i < count; ++i) {
      Edit edit;
      edit.duration = wide ? reader.u64() : reader.u32();
      edit.mediaTime = wide ? reader.s64() : reader.s32();
      edit.rate = reader.u32();
      track.edits.push_back(edit);
    }
  });
}

void readMediaHeader(ByteReader reader, Track& track) {
  const bool wide = versionOf(reader.versionAndFlags()) == 1;
  reader.skip(wide ? 16 : 8);
  track.timescale = reader.u32();
  reader.skip(wide ? 8 : 4);
  track.language = reader.take(4);
  if (track.timescale == 0) fail(Kind::malformed, "a track's timescale is 0");
}

void readSampleDescriptions(const Box& stsd, Track& track) {
  ByteReader reader(stsd.payload);
  reader.versionAndFlags();
  // Exactly one entry is allowed, so a tfhd naming any description index but 1 is refused as well.
  if (reader.u32() != 1) fail(Kind::malformed, "a track without exactly one sample entry");
  const FourCC entry = nextBox(reader).type;
  if (entry == boxType("encv") || entry == boxType("enca")) {
    fail(Kind::encrypted, "the sample entry is '" + nameOf(entry) + "': an encrypted stream");
  }
  track.sampleDescriptions = stsd.whole;
}

void readMediaInformation(std::string_view minf, Track& track) {
  forEachBox(minf, [&](const Box& box) {
    // Every minf child but stbl is kept whole and in order; from stbl only stsd is read, and the
    // samples come from the fragments' truns instead.
    if (box.type != boxType("stbl")) {
      track.mediaHeaders += box.whole;
      return;
    }
    forEachBox(box.payload, [&](const Box& table) {
      if (table.type == boxType("stsd")) readSampleDescriptions(table, track);
    });
  });
}

void readMedia(std::string_view mdia, Track& track) {
  forEachBox(mdia, [&](const Box& box) {
    if (box.type == boxType("mdhd")) readMediaHeader(ByteReader(box.payload), track);
    if (box.type == boxType("hdlr")) track.handler = box.whole;
    if (box.type == boxType("minf")) readMediaInformation(box.payload, track);
  });
}

void readTrack(std::string_view trak, Track& track) {
  forEachBox(trak, [&](const Box& box) {
    if (box.type == boxType("tkhd")) readTrackHeader(ByteReader(box.payload), track);
    if (box.type == boxType("edts")) readEdits(box.payload, track);
    if (box.type == boxType("mdia")) readMedia(box.payload, track);
  });
}

SampleDefaults readTrackExtends(std::string_view mvex) {
  SampleDefaults defaults;
  forEachBox(mvex, [&](const Box& box) {
    if (box.type != boxType("trex")) return;
    ByteReader reader(box.payload);
    reader.skip(12);  // version and flags, track_ID, sample description index
    // Default duration, size and flags, in trex's order; without a trex all three stay 0, and a
    // later trex replaces an earlier one.
    defaults = {reader.u32(), reader.u32(), reader.u32()};
  });
  return defaults;
}

void readMovie(std::string_view moov, Track& track, FragmentState& state) {
  int tracks = 0;
  forEachBox(moov, [&](const Box& box) {
    if (box.type == boxType("mvhd")) readMovieHeader(ByteReader(box.payload), track);
    // Only the first trak is read, but all of them are counted, so a second track fails below
    // instead of being ignored.
    if (box.type == boxType("trak") && ++tracks == 1) readTrack(box.payload, track);
    if (box.type == boxType("mvex")) state.trackDefaults = readTrackExtends(box.payload);
  });
  if (tracks != 1) fail(Kind::malformed, "a stream without exactly one track");
  if (track.movieTimescale == 0 || track.timescale == 0 || track.sampleDescriptions.empty() ||
      track.headerTail.empty() || track.handler.empty()) {
    fail(Kind::malformed, "the stream's moov lacks a header or its sample entry");
  }
}

// The index announces every byte of the fragments: a file ending before them
// is a cut download, even when it ends exactly between two fragments.
void checkIndex(std::string_view sidx, std::uint64_t sidxEnd, std::uint64_t fileSize) {
  // announced is where the last referenced subsegment ends: the sidx's end plus first_offset plus
  // each reference's size. A sidx ending at byte 1000 with first_offset 0 and references of 500
  // and 700 bytes announces 2200, so a 2100-byte file fails as incomplete. A first_offset past the
  // file is clamped to fileSize + 1, which is still enough to fail.
  ByteReader reader(sidx);
  const bool wide = versionOf(reader.versionAndFlags()) == 1;
  reader.skip(wide ? 16 : 12);  // reference_ID, timescale, earliest presentation time
  const std::uint64_t firstOffset = wide ? reader.u64() : reader.u32();
  // Kept below 2^63 + 2^47, so the sum cannot overflow.
  std::uint64_t announced = sidxEnd + std::min(firstOffset, fileSize + 1);
  reader.skip(2);
  const std::uint16_t references = reader.u16();
  for (std::uint16_t i = 0; i < references; ++i) {
    announced += reader.u32() & 0x7FFFFFFF;
    reader.skip(8);
  }
  if (announced > fileSize) {
    fail(Kind::incomplete, "the index announces " + std::to_string(announced) + " bytes, the file has " +
                               std::to_string(fileSize));
  }
}

struct FragmentHeader {
  std::uint32_t flags = 0;
  std::uint64_t baseOffset = 0;
  SampleDefaults defaults;
};

FragmentHeader readFragmentHeader(std::string_view tfhd, const SampleDefaults& trackDefaults) {
  ByteReader reader(tfhd);
  // Starting from trex's defaults keeps the ones a tfhd omits; the optional fields follow in this
  // fixed order, each present only under its flag.
  FragmentHeader header{reader.versionAndFlags() & 0xFFFFFF, 0, trackDefaults};
  reader.skip(4);  // track_ID: the file holds one track
  if (header.flags & kBaseDataOffset) header.baseOffset = reader.u64();
  if ((header.flags & kDescriptionIndex) && reader.u32() != 1) {
    fail(Kind::malformed, "a fragment names a second sample entry");
  }
  if (header.flags & kDefaultDuration) header.defaults.duration = reader.u32();
  if (header.flags & kDefaultSize) header.defaults.size = reader.u32();
  if (header.flags & kDefaultFlags) header.defaults.flags = reader.u32();
  return header;
}

// Reads a trun's samples from dataOffset on (or from its own data offset
// from base); dataOffset ends after its last sample.
void readRun(ByteReader reader, const FragmentHeader& header, std::uint64_t base, std::uint64_t& dataOffset,
             Track& track, FragmentState& state) {
  const std::uint32_t versionAndFlags = reader.versionAndFlags();
  const std::uint32_t flags = versionAndFlags & 0xFFFFFF;
  const std::uint32_t count = reader.u32();
  // With a data offset, the run starts at base plus that signed offset and is refused if it falls
  // before byte 0. Without one, it continues from dataOffset: the traf's base for its first run,
  // or where the previous run ended.
  if (flags & kDataOffset) {
    const std::int32_t offset = reader.s32();
    if (offset < 0 && base < static_cast<std::uint64_t>(-static_cast<std::int64_t>(offset))) {
      fail(Kind::malformed, "a sample outside its file");
    }
    dataOffset = base + static_cast<std::uint64_t>(static_cast<std::int64_t>(offset));
  }
  const bool firstFlagsGiven = flags & kFirstSampleFlags;
  const std::uint32_t firstFlags = firstFlagsGiven ? reader.u32() : 0;
  const std::size_t fieldBytes = 4 * static_cast<std::size_t>(std::popcount(flags & 0xF00));
  // Each sample takes fieldBytes, so count may not exceed what is left: flags 0x301 need 8 bytes
  // per sample, and 80 bytes left allow 10. Keeping the total within kMaxSamples also keeps the
  // subtraction from wrapping.
  if ((fieldBytes > 0 && count > reader.rest().size() / fieldBytes) || count > kMaxSamples - track.samples.size()) {
    fail(Kind::malformed, "a trun announces more samples than it holds");
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    Sample sample;
    sample.offset = dataOffset;
    sample.duration = flags & kSampleDuration ? reader.u32() : header.defaults.duration;
    sample.size = flags & kSampleSize ? reader.u32() : header.defaults.size;
    std::uint32_t sampleFlags = flags & kSampleFlags ? reader.u32() : header.defaults.flags;
    if (i == 0 && firstFlagsGiven) sampleFlags = firstFlags;
    sample.sync = !(sampleFlags & kNonSync);
    if (flags & kCompositionOffset) {
      const std::uint32_t offset = reader.u32();
      // Version 0 stores the offset unsigned, so one above INT32_MAX cannot become an int32;
      // version 1's offset is signed and is taken as it is.
      if (versionOf(versionAndFlags) == 0 && offset > std::numeric_limits<std::int32_t>::max()) {
        fail(Kind::malformed, "a composition offset out of range");
      }
      sample.compositionOffset = static_cast<std::int32_t>(offset);
    }
    // Written so that nothing can overflow: the size must fit in the file, and the offset must
    // leave room for it.
    if (sample.size > state.fileSize || dataOffset > state.fileSize - sample.size) {
      fail(Kind::malformed, "a sample outside its file");
    }
    dataOffset += sample.size;
    state.decodeTime += sample.duration;
    track.samples.push_back(sample);
  }
}

void readDecodeTime(std::string_view tfdt, Track& track, FragmentState& state) {
  ByteReader reader(tfdt);
  const std::uint64_t time = versionOf(reader.versionAndFlags()) == 1 ? reader.u64() : reader.u32();
  // While no sample exists, a tfdt sets the starting time; afterwards it must equal the running
  // sum, so three 1024-tick samples after a tfdt of 0 require 3072 next.
  if (track.samples.empty()) {
    track.firstDecodeTime = state.decodeTime = time;
  } else if (time != state.decodeTime) {
    fail(Kind::malformed, "a fragment's decode time does not follow the one before");
  }
}

void readFragment(std::string_view moof, std::uint64_t moofOffset, Track& track, FragmentState& state) {
  std::uint64_t dataEnd = moofOffset;
  bool firstTraf = true;
  forEachBox(moof, [&](const Box& traf) {
    if (traf.type != boxType("traf")) return;
    FragmentHeader header;
    std::uint64_t base = 0;
    forEachBox(traf.payload, [&](const Box& box) {
      if (box.type == boxType("tfhd")) {
        header = readFragmentHeader(box.payload, state.trackDefaults);
        // An explicit base data offset wins. Otherwise the moof's start serves when the tfhd asks
        // for it or for the first traf, and a later traf starts where the previous one's data
        // ended.
        base = header.flags & kBaseDataOffset          ? header.baseOffset
               : (header.flags & kBaseIsMoof) || firstTraf ? moofOffset
                                                           : dataEnd;
        dataEnd = base;
      }
      if (box.type == boxType("tfdt")) readDecodeTime(box.payload, track, state);
      if (box.type == boxType("trun")) readRun(ByteReader(box.payload), header, base, dataEnd, track, state);
    });
    firstTraf = false;
  });
}

BoxHeader headerAt(ByteSource& source, std::uint64_t offset) {
  char bytes[16];
  // Reads at most 16 bytes, the longest header, and fewer near the file's end; a header cut short
  // faults in ByteReader, and the room is what is left of the file.
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bytes, source.size() - offset));
  source.read(offset, bytes, size);
  ByteReader reader(std::string_view(bytes, size));
  return readBoxHeader(reader, source.size() - offset);
}

std::string payloadAt(ByteSource& source, std::uint64_t offset, const BoxHeader& header, std::uint64_t limit) {
  if (header.size > limit) fail(Kind::malformed, "box '" + nameOf(header.type) + "' is too large");
  std::string payload(static_cast<std::size_t>(header.size - header.headerSize), '\0');
  source.read(offset + header.headerSize, payload.data(), payload.size());
  return payload;
}

std::vector<FourCC> readBrands(std::string_view ftyp) {
  ByteReader reader(ftyp);
  reader.skip(8);  // major brand and version
  std::vector<FourCC> brands;
  while (!reader.atEnd()) brands.push_back(reader.u32());
  return brands;
}

}  // namespace

Track readFragmentedTrack(ByteSource& source) {
  Track track;
  FragmentState state;
  state.fileSize = source.size();
  bool movieRead = false, indexed = false;
  for (std::uint64_t offset = 0; offset < source.size();) {
    const BoxHeader header = headerAt(source, offset);
    if (header.type == boxType("ftyp")) {
      track.brands = readBrands(payloadAt(source, offset, header, kMaxMovieBytes));
    } else if (header.type == boxType("moov") && !movieRead) {
      readMovie(payloadAt(source, offset, header, kMaxMovieBytes), track, state);
      movieRead = true;
    } else if (header.type == boxType("sidx")) {
      checkIndex(payloadAt(source, offset, header, kMaxMovieBytes), offset + header.size, source.size());
      indexed = true;
    } else if (header.type == boxType("moof")) {
      if (!movieRead || !indexed) fail(Kind::malformed, "a fragment before the moov and the sidx");
      readFragment(payloadAt(source, offset, header, kMaxFragmentBytes), offset, track, state);
    }
    // Other boxes, mdat among them, are skipped by their header alone; header.size is at least 8
    // and stays within the file, so the loop always advances and ends.
    offset += header.size;
  }
  if (!movieRead || !indexed || track.samples.empty()) {
    fail(Kind::malformed, "not a fragmented stream with a moov, a sidx and samples");
  }
  return track;
}

}  // namespace pindlewick::media
