/*
 * Lays out a progressive MP4 for the given tracks before any byte of it is written. Each track's
 * samples are grouped into chunks that are contiguous in its input. All chunks are then merged
 * into one list ordered by decode time, which is the order the mdat holds them in. The moov's
 * sample tables come from the same track data and from those chunks' output offsets, so planOutput
 * measures the header, picks 32- or 64-bit chunk offsets, then writes ftyp, moov and the mdat
 * header with the final offsets. The caller appends each chunk's input bytes after the head, in
 * plan order.
 */
#include "media/mp4_writer.h"

#include <algorithm>
#include <limits>

namespace pindlewick::media {
namespace {

// Movie, track header and edit durations are written in milliseconds; a track's own timescale is
// used only in mdhd and the sample tables.
constexpr std::uint32_t kMovieTimescale = 1000;
// 8 MiB; a single sample larger than this still gets a chunk of its own.
constexpr std::uint64_t kMaxChunkBytes = 8 << 20;

// Big-endian fields into a growing buffer; open() and close() frame a box.
class BoxWriter {
 public:
  void u16(std::uint16_t value) { number(value, 2); }
  void u32(std::uint32_t value) { number(value, 4); }
  void u64(std::uint64_t value) { number(value, 8); }
  void bytes(std::string_view bytes) { bytes_ += bytes; }
  // Writes a zero size as a placeholder; the returned start is what close() needs, and nested
  // boxes must be closed innermost first so each size covers its children.
  std::size_t open(const char (&type)[5]) {
    const std::size_t start = bytes_.size();
    u32(0);
    u32(boxType(type));
    return start;
  }
  std::size_t openFull(const char (&type)[5], std::uint8_t version, std::uint32_t flags = 0) {
    const std::size_t start = open(type);
    // Version goes in the top byte and flags in the low 24 bits: version 1 with flags 3 gives
    // 0x01000003.
    u32(static_cast<std::uint32_t>(version) << 24 | flags);
    return start;
  }
  void close(std::size_t start) {
    // Patches the placeholder at start with the byte count from start to the current end, most
    // significant byte first.
    const auto size = static_cast<std::uint32_t>(bytes_.size() - start);
    for (int i = 0; i < 4; ++i) bytes_[start + i] = static_cast<char>(size >> (24 - 8 * i));
  }
  std::string& result() { return bytes_; }

 private:
  void number(std::uint64_t value, int size) {
    // Most significant byte first: u16(0x0100) appends 0x01, then 0x00.
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) bytes_ += static_cast<char>(value >> shift & 0xFF);
  }
  std::string bytes_;
};

// value·to/from, rounded down, without overflowing for any 64-bit value.
std::uint64_t rescale(std::uint64_t value, std::uint32_t from, std::uint32_t to) {
  // Splits value into whole units of from and a remainder, so the remainder's product stays below
  // from·to; 90090 from 90000 to 1000 gives 1·1000 + 90·1000/90000 = 1000 + 1 = 1001.
  return value / from * to + value % from * to / from;
}

// Whether a time of one timescale comes before a time of another, exactly.
bool earlier(std::uint64_t a, std::uint32_t scaleA, std::uint64_t b, std::uint32_t scaleB) {
  // Whole seconds decide first; on a tie the fractions are cross-multiplied, each product below
  // scaleA·scaleB. 1500 at 1000 against 135000 at 90000: both are 1 s, then 500·90000 equals
  // 45000·1000, so neither is earlier.
  if (a / scaleA != b / scaleB) return a / scaleA < b / scaleB;
  return a % scaleA * scaleB < b % scaleB * scaleA;
}

// The track's decode span in its own timescale, used for mdhd and for an edit that covers all
// samples.
std::uint64_t mediaDuration(const Track& track) {
  std::uint64_t duration = 0;
  for (const Sample& sample : track.samples) duration += sample.duration;
  return duration;
}

// Where the last sample shown ends, in the track's timescale: past the decode
// end when frames are reordered.
std::uint64_t compositionEnd(const Track& track) {
  std::uint64_t decodeTime = 0, end = 0;
  for (const Sample& sample : track.samples) {
    // decodeTime is advanced first, so shown is where this sample's presentation ends: duration 10
    // and offset 20 on the first sample give 30. A negative result counts as 0.
    decodeTime += sample.duration;
    const std::int64_t shown = static_cast<std::int64_t>(decodeTime) + sample.compositionOffset;
    end = std::max<std::uint64_t>(end, static_cast<std::uint64_t>(std::max<std::int64_t>(shown, 0)));
  }
  return end;
}

// The input's edits on the progressive timeline, in the movie timescale:
// media times count from the first sample, and a last edit of duration 0
// ("to the end", as DASH packagers write) gets its real length.
std::vector<Edit> outputEdits(const Track& track) {
  const std::uint64_t duration = mediaDuration(track);
  const std::uint64_t shownUntil = compositionEnd(track);
  std::vector<Edit> edits;
  // A track without edits whose first sample decodes after time 0 gets an empty edit for that gap,
  // then one edit that plays all samples from media time 0; a first decode time of 1024 at 48000
  // becomes an empty edit of 21 ms.
  if (track.edits.empty() && track.firstDecodeTime > 0) {
    edits.push_back({rescale(track.firstDecodeTime, track.timescale, kMovieTimescale), -1});
    edits.push_back({rescale(duration, track.timescale, kMovieTimescale), 0});
  }
  for (const Edit& input : track.edits) {
    Edit edit = input;
    // Input edit durations count in the input's movie timescale, not the track's.
    edit.duration = rescale(input.duration, track.movieTimescale, kMovieTimescale);
    if (input.mediaTime >= 0) {
      if (static_cast<std::uint64_t>(input.mediaTime) < track.firstDecodeTime) {
        fail(RemuxFailure::Kind::malformed, "an edit begins before the first sample");
      }
      // The output's samples start at decode time 0, so media times move back by the first decode
      // time: 2048 with a first decode time of 1024 becomes 1024. Empty edits keep their -1.
      edit.mediaTime = input.mediaTime - static_cast<std::int64_t>(track.firstDecodeTime);
      // Compared by address, so only the list's last edit is stretched; its length runs from its
      // media time to the composition end, or is 0 when it starts past that end.
      if (input.duration == 0 && &input == &track.edits.back()) {
        const auto start = static_cast<std::uint64_t>(edit.mediaTime);
        const std::uint64_t rest = shownUntil - std::min(shownUntil, start);
        edit.duration = rescale(rest, track.timescale, kMovieTimescale);
      }
    }
    edits.push_back(edit);
  }
  return edits;
}

// The track's length in the movie timescale: the sum of its output edits, or all its samples when
// it has none; tkhd holds it, and mvhd holds the longest of them.
std::uint64_t presentedDuration(const Track& track) {
  const std::vector<Edit> edits = outputEdits(track);
  if (edits.empty()) return rescale(mediaDuration(track), track.timescale, kMovieTimescale);
  std::uint64_t duration = 0;
  for (const Edit& edit : edits) duration += edit.duration;
  return duration;
}

// Runs of samples that lie one after another in the input, at most about a
// second and 8 MiB each.
std::vector<Chunk> chunksOf(const Track& track, std::size_t index) {
  std::vector<Chunk> chunks;
  std::uint64_t decodeTime = 0, chunkStart = 0;
  for (std::size_t i = 0; i < track.samples.size(); ++i) {
    const Sample& sample = track.samples[i];
    // A sample joins the last chunk only if it starts where that chunk ends in the input, the
    // chunk began less than one track second earlier, and the total stays within kMaxChunkBytes.
    // With back-to-back 40 ms samples at timescale 1000, the 26th sample starts at 1000 and opens
    // a new chunk, so each chunk holds 25.
    const bool fits = !chunks.empty() && chunks.back().inputOffset + chunks.back().size == sample.offset &&
                      decodeTime - chunkStart < track.timescale &&
                      chunks.back().size + sample.size <= kMaxChunkBytes;
    if (!fits) {
      // sampleCount and size start at 0 and are counted up just below, this first sample included.
      chunks.push_back({index, i, 0, sample.offset, 0, decodeTime});
      chunkStart = decodeTime;
    }
    ++chunks.back().sampleCount;
    chunks.back().size += sample.size;
    decodeTime += sample.duration;
  }
  return chunks;
}

std::vector<Chunk> interleavedChunks(const std::vector<Track>& tracks) {
  std::vector<Chunk> all;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    std::vector<Chunk> chunks = chunksOf(tracks[i], i);
    const auto middle = static_cast<std::ptrdiff_t>(all.size());
    all.insert(all.end(), chunks.begin(), chunks.end());
    // Each track's chunks are already in decode order, so merging keeps the list sorted;
    // std::inplace_merge is stable, so on equal times the earlier track's chunk, the video's,
    // comes first.
    std::inplace_merge(all.begin(), all.begin() + middle, all.end(), [&](const Chunk& a, const Chunk& b) {
      return earlier(a.decodeTime, tracks[a.track].timescale, b.decodeTime, tracks[b.track].timescale);
    });
  }
  return all;
}

void writeFileType(BoxWriter& out, const std::vector<Track>& tracks) {
  const std::size_t box = out.open("ftyp");
  // Major brand isom and minor version 512, then isom, iso2 and mp41 always, plus each of the four
  // brands below that some input lists, once each and in that order.
  out.u32(boxType("isom"));
  out.u32(512);
  std::vector<FourCC> brands{boxType("isom"), boxType("iso2"), boxType("mp41")};
  for (const FourCC kept : {boxType("avc1"), boxType("av01"), boxType("dby1"), boxType("iso6")}) {
    for (const Track& track : tracks) {
      const bool declared = std::find(track.brands.begin(), track.brands.end(), kept) != track.brands.end();
      if (declared && std::find(brands.begin(), brands.end(), kept) == brands.end()) brands.push_back(kept);
    }
  }
  for (const FourCC brand : brands) out.u32(brand);
  out.close(box);
}

void writeMovieHeader(BoxWriter& out, const std::vector<Track>& tracks) {
  std::uint64_t duration = 0;
  for (const Track& track : tracks) duration = std::max(duration, presentedDuration(track));
  // Version 1, so times and duration are 64-bit; the duration is that of the longest presented
  // track.
  const std::size_t box = out.openFull("mvhd", 1);
  out.u64(0);  // creation and modification times: unknown
  out.u64(0);
  out.u32(kMovieTimescale);
  out.u64(duration);
  out.u32(0x00010000);  // rate 1.0
  out.u16(0x0100);      // volume 1.0
  // Ten reserved bytes, then the unity matrix, then 24 predefined zero bytes.
  out.bytes(std::string(10, '\0'));
  for (const std::uint32_t value : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) out.u32(value);
  out.bytes(std::string(24, '\0'));
  // writeTrack numbers the tracks 1 to n, so the next free ID is n + 1.
  out.u32(static_cast<std::uint32_t>(tracks.size() + 1));  // next track ID
  out.close(box);
}

void writeEdits(BoxWriter& out, const Track& track) {
  const std::vector<Edit> edits = outputEdits(track);
  if (edits.empty()) return;
  const std::size_t edts = out.open("edts");
  // Version 1 holds 64-bit durations and media times; an empty edit's -1 is written as all ones,
  // which a signed reader takes as -1. A rate of 0x00010000 is 1.0 in 16.16.
  const std::size_t elst = out.openFull("elst", 1);
  out.u32(static_cast<std::uint32_t>(edits.size()));
  for (const Edit& edit : edits) {
    out.u64(edit.duration);
    out.u64(static_cast<std::uint64_t>(edit.mediaTime));
    out.u32(edit.rate);
  }
  out.close(elst);
  out.close(edts);
}

// A table of (count, value) runs: stts and ctts.
template <class Value>
void writeRuns(BoxWriter& out, const Track& track, Value value) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (const Sample& sample : track.samples) {
    // A negative composition offset keeps its two's complement bits here, which a version-1 ctts
    // reads as signed.
    const auto current = static_cast<std::uint32_t>(value(sample));
    // Equal consecutive values extend the last run: durations 1001, 1001, 1001, 2002 give the
    // entries (3, 1001) and (1, 2002).
    if (!runs.empty() && runs.back().second == current) {
      ++runs.back().first;
    } else {
      runs.emplace_back(1, current);
    }
  }
  out.u32(static_cast<std::uint32_t>(runs.size()));
  for (const auto& [count, current] : runs) {
    out.u32(count);
    out.u32(current);
  }
}

void writeTimes(BoxWriter& out, const Track& track) {
  const std::size_t stts = out.openFull("stts", 0);
  writeRuns(out, track, [](const Sample& sample) { return sample.duration; });
  out.close(stts);
  const auto offsetOf = [](const Sample& sample) { return sample.compositionOffset; };
  const auto& samples = track.samples;
  // offsetOf's int converts to true when nonzero, so ctts is left out when every offset is 0, and
  // also when there are no samples.
  if (std::none_of(samples.begin(), samples.end(), offsetOf)) return;
  const bool negative = std::any_of(samples.begin(), samples.end(), [](const Sample& s) { return s.compositionOffset < 0; });
  // Version 1 marks the offsets as signed; it is written only when one of them is negative.
  const std::size_t ctts = out.openFull("ctts", negative ? 1 : 0);
  writeRuns(out, track, offsetOf);
  out.close(ctts);
}

// stss only when some sample is not a sync sample: an empty one would mean
// that none is.
void writeSyncSamples(BoxWriter& out, const Track& track) {
  const auto& samples = track.samples;
  if (std::all_of(samples.begin(), samples.end(), [](const Sample& s) { return s.sync; })) return;
  std::vector<std::uint32_t> numbers;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Sample numbers in stss count from 1.
    if (samples[i].sync) numbers.push_back(static_cast<std::uint32_t>(i + 1));
  }
  const std::size_t stss = out.openFull("stss", 0);
  out.u32(static_cast<std::uint32_t>(numbers.size()));
  for (const std::uint32_t number : numbers) out.u32(number);
  out.close(stss);
}

void writeSizes(BoxWriter& out, const Track& track) {
  const auto& samples = track.samples;
  // When all sizes match, stsz holds that one size and no table: three samples of 512 bytes give
  // 512, then 3.
  const bool same = std::all_of(samples.begin(), samples.end(), [&](const Sample& s) { return s.size == samples[0].size; });
  const std::size_t stsz = out.openFull("stsz", 0);
  out.u32(same ? samples[0].size : 0);
  out.u32(static_cast<std::uint32_t>(samples.size()));
  if (!same) {
    for (const Sample& sample : samples) out.u32(sample.size);
  }
  out.close(stsz);
}

// stsc and stco (or co64) of one track's chunks, at their output offsets.
void writeChunks(BoxWriter& out, const std::vector<Chunk>& chunks, const std::vector<std::uint64_t>& offsets,
                 std::size_t track, bool wideOffsets) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // first chunk, samples per chunk
  std::vector<std::uint64_t> own;
  // Only this track's chunks in the interleaved list count, numbered from 1 in the order they
  // appear. A stsc entry starts only where samples per chunk change, so counts 25, 25, 25, 12 give
  // (1, 25) and (4, 12).
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].track != track) continue;
    own.push_back(offsets[i]);
    const auto count = static_cast<std::uint32_t>(chunks[i].sampleCount);
    if (runs.empty() || runs.back().second != count) runs.emplace_back(static_cast<std::uint32_t>(own.size()), count);
  }
  const std::size_t stsc = out.openFull("stsc", 0);
  out.u32(static_cast<std::uint32_t>(runs.size()));
  for (const auto& [first, count] : runs) {
    out.u32(first);
    out.u32(count);
    out.u32(1);  // the one sample entry
  }
  out.close(stsc);
  const std::size_t stco = wideOffsets ? out.openFull("co64", 0) : out.openFull("stco", 0);
  out.u32(static_cast<std::uint32_t>(own.size()));
  for (const std::uint64_t offset : own) {
    if (wideOffsets) {
      out.u64(offset);
    } else {
      out.u32(static_cast<std::uint32_t>(offset));
    }
  }
  out.close(stco);
}

struct ChunkLayout {
  // Refers to the plan's chunk list, so it must not outlive that list; offsets run parallel to it.
  const std::vector<Chunk>& chunks;
  std::vector<std::uint64_t> offsets;  // in the output, one per chunk
  bool wideOffsets = false;
};

// Boxes nest as tkhd, edts, then mdia with mdhd, hdlr and minf, and minf holds the media headers
// and stbl with stsd first. The track ID is index + 1. tkhd's duration is in the movie timescale,
// while mdhd's is in the track's.
void writeTrack(BoxWriter& out, const Track& track, std::size_t index, const ChunkLayout& layout) {
  const std::size_t trak = out.open("trak");
  const std::size_t tkhd = out.openFull("tkhd", 1, track.headerFlags);
  out.u64(0);  // creation and modification times
  out.u64(0);
  out.u32(static_cast<std::uint32_t>(index + 1));
  out.u32(0);
  out.u64(presentedDuration(track));
  out.bytes(track.headerTail);
  out.close(tkhd);
  writeEdits(out, track);
  const std::size_t mdia = out.open("mdia");
  const std::size_t mdhd = out.openFull("mdhd", 1);
  out.u64(0);
  out.u64(0);
  out.u32(track.timescale);
  out.u64(mediaDuration(track));
  out.bytes(track.language);
  out.close(mdhd);
  out.bytes(track.handler);
  const std::size_t minf = out.open("minf");
  out.bytes(track.mediaHeaders);
  const std::size_t stbl = out.open("stbl");
  out.bytes(track.sampleDescriptions);
  writeTimes(out, track);
  writeSyncSamples(out, track);
  writeSizes(out, track);
  writeChunks(out, layout.chunks, layout.offsets, index, layout.wideOffsets);
  out.close(stbl);
  out.close(minf);
  out.close(mdia);
  out.close(trak);
}

std::string movieBox(const std::vector<Track>& tracks, const ChunkLayout& layout) {
  BoxWriter out;
  const std::size_t moov = out.open("moov");
  writeMovieHeader(out, tracks);
  for (std::size_t i = 0; i < tracks.size(); ++i) writeTrack(out, tracks[i], i, layout);
  out.close(moov);
  return std::move(out.result());
}

// The mdat holds the chunks back to back in plan order: a start of 1000 and sizes 300 and 200 give
// offsets 1000 and 1300.
std::vector<std::uint64_t> offsetsFrom(std::uint64_t start, const std::vector<Chunk>& chunks) {
  std::vector<std::uint64_t> offsets;
  for (const Chunk& chunk : chunks) {
    offsets.push_back(start);
    start += chunk.size;
  }
  return offsets;
}

void writeMediaDataHeader(BoxWriter& out, std::uint64_t payload, std::uint64_t largeFileLimit) {
  // The 8-byte header counts in the size, so a payload of 100 gives 108. At or past the limit, the
  // size field is 1 and a 64-bit size follows, making the header 16 bytes.
  if (payload + 8 < largeFileLimit) {
    out.u32(static_cast<std::uint32_t>(payload + 8));
    out.u32(boxType("mdat"));
    return;
  }
  out.u32(1);
  out.u32(boxType("mdat"));
  out.u64(payload + 16);
}

}  // namespace

OutputPlan planOutput(const std::vector<Track>& tracks, std::uint64_t largeFileLimit) {
  OutputPlan plan;
  plan.chunks = interleavedChunks(tracks);
  std::uint64_t payload = 0;
  for (const Chunk& chunk : plan.chunks) payload += chunk.size;
  BoxWriter ftyp;
  writeFileType(ftyp, tracks);
  BoxWriter mdat;
  writeMediaDataHeader(mdat, payload, largeFileLimit);
  // The moov's size does not depend on the offsets it holds, only on their
  // width, so it is measured first, then written with the real ones.
  ChunkLayout layout{plan.chunks, std::vector<std::uint64_t>(plan.chunks.size()), false};
  std::uint64_t start = 0;
  // The ftyp and mdat header do not depend on the offsets. The moov is measured with 32-bit
  // offsets; if the last chunk, which starts highest, would begin at or past the limit, it is
  // measured again with co64. With a start of 200, a payload of 900 and a last chunk of 100
  // against a limit of 1000, 200 + 900 - 100 is not below 1000, so co64 is used.
  for (const bool wide : {false, true}) {
    layout.wideOffsets = wide;
    start = ftyp.result().size() + movieBox(tracks, layout).size() + mdat.result().size();
    if (plan.chunks.empty() || start + payload - plan.chunks.back().size < largeFileLimit) break;
  }
  layout.offsets = offsetsFrom(start, plan.chunks);
  plan.head = ftyp.result() + movieBox(tracks, layout) + mdat.result();
  // The total given to progress: the head plus every chunk's bytes.
  plan.totalSize = plan.head.size() + payload;
  return plan;
}

}  // namespace pindlewick::media
