// The remuxer on real fragmented MP4 files made by ffmpeg in the layout the
// site serves (one track, a sidx, moof+mdat pairs): the merged file holds the
// inputs' packets unchanged, and cut, broken or encrypted inputs are refused
// without leaving a file.
#include "media/remux.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "download/local_file.h"
#include "tests/support/media_samples.h"
#include "tests/support/test_servers.h"

namespace pindlewick {

// Names the failure kinds in test messages.
void PrintTo(RemuxFailure::Kind kind, std::ostream* out) {
  static const char* const names[] = {"unreadable", "malformed", "incomplete", "encrypted", "unwritable", "cancelled"};
  *out << names[static_cast<int>(kind)];
}

namespace {

using testing::expectSamePackets;
using testing::packets;
using testing::payloads;
using testing::readFile;
using testing::streamFacts;
using testing::TempDir;
using testing::writeFile;
using Kind = RemuxFailure::Kind;
using Strings = std::vector<std::string>;

std::filesystem::path input(const std::string& name) { return testing::mediaSample(name); }

// Top-level and nested boxes of an MP4 in memory, by path ("moov/trak").
struct BoxPlace {
  std::string path;
  std::size_t offset;
  std::size_t size;
};
std::uint64_t bigEndian(const std::string& bytes, std::size_t offset, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}
// Bytes before the children of a box that holds any: the sample entries and
// stsd have fields first.
std::size_t childrenStart(const std::string& type) {
  if (type == "stsd") return 8;
  if (type == "avc1" || type == "hev1" || type == "hvc1" || type == "av01") return 78;
  if (type == "mp4a" || type == "ec-3" || type == "fLaC") return 28;
  return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl" ||
                 type == "edts" || type == "moof" || type == "traf"
             ? 0
             : std::string::npos;
}
void listBoxes(const std::string& bytes, std::size_t from, std::size_t end, const std::string& parent,
               std::vector<BoxPlace>& boxes) {
  while (from + 8 <= end) {
    std::size_t size = bigEndian(bytes, from, 4), header = 8;
    if (size == 1) size = bigEndian(bytes, from + 8, 8), header = 16;
    const std::string type = bytes.substr(from + 4, 4);
    const std::string path = parent.empty() ? type : parent + "/" + type;
    boxes.push_back({path, from, size});
    if (childrenStart(type) != std::string::npos) {
      listBoxes(bytes, from + header + childrenStart(type), from + size, path, boxes);
    }
    from += size;
  }
}
std::vector<BoxPlace> boxesOf(const std::string& bytes) {
  std::vector<BoxPlace> boxes;
  listBoxes(bytes, 0, bytes.size(), "", boxes);
  return boxes;
}
std::vector<BoxPlace> boxesAt(const std::string& bytes, const std::string& path) {
  std::vector<BoxPlace> found;
  for (const BoxPlace& box : boxesOf(bytes)) {
    if (box.path == path) found.push_back(box);
  }
  return found;
}
std::string boxBytes(const std::string& bytes, const std::string& path) {
  const std::vector<BoxPlace> found = boxesAt(bytes, path);
  return found.empty() ? "" : bytes.substr(found[0].offset, found[0].size);
}
Strings topLevel(const std::string& bytes) {
  Strings types;
  for (const BoxPlace& box : boxesOf(bytes)) {
    if (box.path.size() == 4) types.push_back(box.path);
  }
  return types;
}

// A copy of an input with bytes added at the end of the box at path, every
// parent's size grown with it (the fragments count from their moof and the
// sidx from its end, so they stay right).
std::filesystem::path withBoxGrown(const std::filesystem::path& from, const std::string& path,
                                   const std::string& added, const std::filesystem::path& to) {
  std::string bytes = readFile(from);
  const BoxPlace target = boxesAt(bytes, path).at(0);
  bytes.insert(target.offset + target.size, added);
  for (const BoxPlace& box : boxesOf(readFile(from))) {
    if (path.rfind(box.path, 0) == 0 && box.offset <= target.offset) {
      const std::uint64_t size = bigEndian(bytes, box.offset, 4) + added.size();
      for (int i = 0; i < 4; ++i) bytes[box.offset + i] = static_cast<char>(size >> (24 - 8 * i));
    }
  }
  writeFile(to, bytes);
  return to;
}

// The chunk offsets of each track of a merged file (stco).
std::vector<std::vector<std::uint64_t>> chunkOffsets(const std::string& merged) {
  std::vector<std::vector<std::uint64_t>> tracks;
  for (const BoxPlace& stco : boxesAt(merged, "moov/trak/mdia/minf/stbl/stco")) {
    std::vector<std::uint64_t>& offsets = tracks.emplace_back();
    for (std::uint64_t i = 0; i < bigEndian(merged, stco.offset + 12, 4); ++i) {
      offsets.push_back(bigEndian(merged, stco.offset + 16 + 4 * i, 4));
    }
  }
  return tracks;
}

class RemuxTest : public ::testing::Test {
 protected:
  std::filesystem::path merge(const RemuxInputs& inputs, const RemuxSettings& settings = {}) {
    const std::filesystem::path output = dir_.path() / "merged.mp4";
    const std::optional<RemuxFailure> failure = remux(inputs, output, {}, settings);
    EXPECT_FALSE(failure) << failure->detail;
    return output;
  }
  // How a merge was refused (nothing when it was not); a refused merge leaves
  // neither the output nor its .part.
  std::optional<Kind> refusal(const RemuxInputs& inputs) {
    const std::filesystem::path output = dir_.path() / "refused.mp4";
    const std::optional<RemuxFailure> failure = remux(inputs, output);
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "refused.mp4.part"));
    return failure ? std::optional(failure->kind) : std::nullopt;
  }
  std::filesystem::path scratch(const std::string& name) const { return dir_.path() / name; }

  TempDir dir_;
};

TEST_F(RemuxTest, KeepsEveryPacketOfEachPairWithItsTimesAndSampleEntry) {
  for (const auto& [video, audio] : {std::pair{"h264", "aac"}, {"h264_edit", "aac"}, {"hevc", "eac3"},
                                     {"av1", "flac"}}) {
    SCOPED_TRACE(std::string(video) + " + " + audio);
    const std::filesystem::path output = merge({input(video), input(audio)});
    expectSamePackets(input(video), output, "v:0");
    expectSamePackets(input(audio), output, "a:0");
    const std::string merged = readFile(output);
    EXPECT_EQ(topLevel(merged), (Strings{"ftyp", "moov", "mdat"}));
    const std::vector<BoxPlace> tracks = boxesAt(merged, "moov/trak");
    ASSERT_EQ(tracks.size(), 2u);
    const std::string videoTrack = merged.substr(tracks[0].offset, tracks[0].size);
    const std::string audioTrack = merged.substr(tracks[1].offset, tracks[1].size);
    EXPECT_NE(videoTrack.find(boxBytes(readFile(input(video)), "moov/trak/mdia/minf/stbl/stsd")), std::string::npos);
    EXPECT_NE(audioTrack.find(boxBytes(readFile(input(audio)), "moov/trak/mdia/minf/stbl/stsd")), std::string::npos);
    EXPECT_NE(videoTrack.find("stss"), std::string::npos) << "video has samples that are not sync samples";
    EXPECT_EQ(audioTrack.find("stss"), std::string::npos) << "every audio sample is a sync sample";
    EXPECT_TRUE(boxesAt(merged, "moov/trak/mdia/minf/stbl/co64").empty());
  }
}

TEST_F(RemuxTest, InterleavesChunksOfAboutASecond) {
  const std::vector<std::vector<std::uint64_t>> tracks = chunkOffsets(readFile(merge({input("h264"), input("aac")})));
  ASSERT_EQ(tracks.size(), 2u);
  // 4 s each: a chunk per second, the audio's cut where its 1-s fragments are.
  for (const std::vector<std::uint64_t>& offsets : tracks) {
    EXPECT_GE(offsets.size(), 4u);
    EXPECT_LE(offsets.size(), 8u);
  }
  // Each second of audio lies between the video of that second and the next.
  for (std::size_t i = 0; i + 1 < tracks[0].size() && i < tracks[1].size(); ++i) {
    EXPECT_LT(tracks[0][i], tracks[1][i]);
    EXPECT_LT(tracks[1][i], tracks[0][i + 1]);
  }
}

TEST_F(RemuxTest, KeepsTheEditListsTimelineAndTheLastSample) {
  const std::filesystem::path output = merge({input("h264_edit"), input("eac3")});
  const std::string merged = readFile(output);
  // elst version 1: one edit from the B-frame delay (1280 at 16000) and one
  // from E-AC-3's delay (256), each as long as its media from there.
  const std::vector<BoxPlace> edits = boxesAt(merged, "moov/trak/edts/elst");
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(bigEndian(merged, edits[0].offset + 16, 8), 4000u);
  EXPECT_EQ(bigEndian(merged, edits[0].offset + 24, 8), 1280u);
  EXPECT_EQ(bigEndian(merged, edits[1].offset + 24, 8), 256u);
  EXPECT_EQ(streamFacts(input("h264_edit"), "v:0"), streamFacts(output, "v:0"));
  EXPECT_EQ(packets(input("eac3"), "0").size(), packets(output, "a:0").size());
}

// How far each packet is shown after it is decoded.
std::vector<long> reorderDelays(const std::filesystem::path& file) {
  std::vector<long> delays;
  for (const std::string& packet : packets(file, "v:0")) {
    const std::size_t comma = packet.find(',');
    delays.push_back(std::stol(packet) - std::stol(packet.substr(comma + 1)));
  }
  return delays;
}

// Signed offsets (trun version 1) stay signed: ctts version 1. ffprobe shows
// the fragmented and the progressive form with different start times, so the
// test compares what it shows the same in both.
TEST_F(RemuxTest, KeepsNegativeCompositionOffsets) {
  const std::filesystem::path output = merge({input("h264_negative"), input("aac")});
  EXPECT_EQ(payloads(input("h264_negative"), "0"), payloads(output, "v:0"));
  EXPECT_EQ(reorderDelays(input("h264_negative")), reorderDelays(output));
  const std::string merged = readFile(output);
  const BoxPlace ctts = boxesAt(merged, "moov/trak/mdia/minf/stbl/ctts").at(0);
  EXPECT_EQ(merged[ctts.offset + 8], 1) << "ctts version";
}

TEST_F(RemuxTest, KeepsDolbyVisionAndAtmosSignalling) {
  // dvvC: profile 8, level 6, RPU and BL present, compatibility id 1.
  const std::string dvvC = std::string("\x00\x00\x00\x20" "dvvC" "\x01\x00\x10\x35\x10", 13) + std::string(19, '\0');
  const std::filesystem::path video =
      withBoxGrown(input("hevc"), "moov/trak/mdia/minf/stbl/stsd/hev1", dvvC, scratch("dolby_vision.mp4"));
  // The JOC extension of dec3: Atmos.
  const std::filesystem::path audio = withBoxGrown(input("eac3"), "moov/trak/mdia/minf/stbl/stsd/ec-3/dec3",
                                                   std::string("\x01\x10", 2), scratch("atmos.mp4"));
  const std::filesystem::path output = merge({video, audio});
  const std::string merged = readFile(output);
  for (const auto& [in, path] : {std::pair{video, "stsd/hev1/dvvC"}, {audio, "stsd/ec-3/dec3"}}) {
    const std::string box = boxBytes(readFile(in), std::string("moov/trak/mdia/minf/stbl/") + path);
    ASSERT_FALSE(box.empty());
    EXPECT_NE(merged.find(box), std::string::npos) << path;
  }
  EXPECT_EQ(boxBytes(merged, "moov/trak/mdia/minf/stbl/stsd/ec-3/dec3").size(), 15u);
  expectSamePackets(video, output, "v:0");
}

TEST_F(RemuxTest, StoresASilentVideoAlone) {
  const std::filesystem::path output = merge({input("h264"), std::nullopt});
  expectSamePackets(input("h264"), output, "v:0");
  EXPECT_EQ(boxesAt(readFile(output), "moov/trak").size(), 1u);
}

// The inputs and the output in a folder of a Chinese name (on Windows only
// the local file's wide paths reach it): the same bytes as anywhere else.
TEST_F(RemuxTest, TakesFoldersAndNamesInAnyScript) {
  const std::filesystem::path folder = dir_.path() / testing::utf8Path("合并 视频");
  std::filesystem::create_directory(folder);
  const std::filesystem::path video = folder / testing::utf8Path("视频.m4s");
  const std::filesystem::path audio = folder / testing::utf8Path("音频.m4s");
  writeFile(video, readFile(input("h264")));
  writeFile(audio, readFile(input("aac")));
  const std::filesystem::path output = folder / testing::utf8Path("第1集.mp4");
  ASSERT_FALSE(remux({video, audio}, output));
  EXPECT_EQ(readFile(output), readFile(merge({input("h264"), input("aac")})));
}

TEST_F(RemuxTest, PastTheLargeFileLimitWritesCo64AndA64BitMediaData) {
  const std::filesystem::path output = merge({input("h264"), input("aac")}, RemuxSettings{1000});
  const std::string merged = readFile(output);
  EXPECT_EQ(boxesAt(merged, "moov/trak/mdia/minf/stbl/co64").size(), 2u);
  EXPECT_TRUE(boxesAt(merged, "moov/trak/mdia/minf/stbl/stco").empty());
  const BoxPlace mdat = boxesAt(merged, "mdat").at(0);
  EXPECT_EQ(bigEndian(merged, mdat.offset, 4), 1u) << "a 64-bit size follows the type";
  EXPECT_EQ(mdat.offset + mdat.size, merged.size());
  expectSamePackets(input("h264"), output, "v:0");
  expectSamePackets(input("aac"), output, "a:0");
}

// A stream whose fragments start past 4 GiB (a sparse 'free' box of 4 GiB
// after its index) is read at 64-bit offsets on every platform, 32-bit
// Windows too: its samples are found and copied as from the stream without it.
TEST_F(RemuxTest, ReadsFragmentsPastFourGibibytes) {
  const std::string bytes = readFile(input("h264"));
  const BoxPlace sidx = boxesAt(bytes, "sidx").at(0);
  const std::uint64_t gap = std::uint64_t{1} << 32;
  std::string head = bytes.substr(0, sidx.offset + sidx.size);
  head += std::string("\0\0\0\1free", 8);
  for (int shift = 56; shift >= 0; shift -= 8) head += static_cast<char>(gap >> shift & 0xFF);
  const std::string rest = bytes.substr(sidx.offset + sidx.size);
  const std::filesystem::path padded = scratch("padded.mp4");
  {
    LocalFile file = LocalFile::open(padded, LocalFile::Mode::rewrite);
    ASSERT_TRUE(file.write(head.data(), head.size()));
    ASSERT_TRUE(file.writeAt(static_cast<std::int64_t>(sidx.offset + sidx.size + gap), rest.data(), rest.size()));
    ASSERT_TRUE(file.close());
  }
  const std::string expected = readFile(merge({input("h264"), input("aac")}));
  EXPECT_TRUE(readFile(merge({padded, input("aac")})) == expected);
}

TEST_F(RemuxTest, ReportsProgressUpToTheFileSizeAndStopsWhenAsked) {
  const std::filesystem::path output = scratch("progress.mp4");
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  const auto follow = [&](std::int64_t written, std::int64_t total) {
    reports.emplace_back(written, total);
    return true;
  };
  ASSERT_FALSE(remux({input("h264"), input("aac")}, output, follow));
  ASSERT_FALSE(reports.empty());
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(output));
  EXPECT_EQ(reports.back(), std::pair(size, size));
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_LT(reports[i - 1].first, reports[i].first);

  const std::optional<RemuxFailure> stopped =
      remux({input("h264"), input("aac")}, scratch("stopped.mp4"), [](std::int64_t, std::int64_t) { return false; });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->kind, Kind::cancelled);
  EXPECT_FALSE(std::filesystem::exists(scratch("stopped.mp4")));
  EXPECT_FALSE(std::filesystem::exists(scratch("stopped.mp4.part")));
}

std::filesystem::path cutCopy(const std::filesystem::path& from, std::size_t size, const std::filesystem::path& to) {
  writeFile(to, readFile(from).substr(0, size));
  return to;
}

TEST_F(RemuxTest, RefusesAStreamCutAtAnyFragmentBoundaryOrInsideAFragment) {
  for (const char* name : {"h264", "aac"}) {
    const std::string bytes = readFile(input(name));
    const std::vector<BoxPlace> fragments = boxesAt(bytes, "moof");
    ASSERT_GT(fragments.size(), 2u);
    std::vector<std::size_t> cuts;
    for (const BoxPlace& moof : fragments) cuts.insert(cuts.end(), {moof.offset, moof.offset + moof.size + 100});
    for (const std::size_t cut : cuts) {
      SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
      const std::filesystem::path cutFile = cutCopy(input(name), cut, scratch("cut.mp4"));
      const RemuxInputs inputs =
          std::string(name) == "h264" ? RemuxInputs{cutFile, input("aac")} : RemuxInputs{input("h264"), cutFile};
      EXPECT_EQ(refusal(inputs), Kind::incomplete);
    }
  }
  // What follows the announced fragments (ffmpeg's mfra) is not needed.
  const std::string bytes = readFile(input("h264"));
  const std::filesystem::path withoutIndex = cutCopy(input("h264"), boxesAt(bytes, "mfra").at(0).offset,
                                                     scratch("no_mfra.mp4"));
  expectSamePackets(input("h264"), merge({withoutIndex, input("aac")}), "v:0");
}

// A copy of an input with bytes at the offset of a field of a box (the
// which-th one at that path) replaced.
std::filesystem::path patched(const std::filesystem::path& from, const std::string& path, std::size_t field,
                              const std::string& value, const std::filesystem::path& to, std::size_t which = 0) {
  std::string bytes = readFile(from);
  bytes.replace(boxesAt(bytes, path).at(which).offset + field, value.size(), value);
  writeFile(to, bytes);
  return to;
}

TEST_F(RemuxTest, RefusesEncryptedStreamsAsSuch) {
  const std::filesystem::path video = testing::withSampleEntry(input("h264"), "encv", scratch("encv.mp4"));
  const std::filesystem::path audio = testing::withSampleEntry(input("aac"), "enca", scratch("enca.mp4"));
  EXPECT_EQ(refusal({video, input("aac")}), Kind::encrypted);
  EXPECT_EQ(refusal({input("h264"), audio}), Kind::encrypted);
}

TEST_F(RemuxTest, RefusesBoxesThatDoNotFitSamplesOutsideTheFileAndPlacesItCannotUse) {
  const std::string huge("\x7f\xff\xff\xff", 4);
  const struct {
    const char* what;
    const char* path;
    std::size_t field;
    std::size_t which;
  } cases[] = {
      {"a moov longer than the file", "moov", 0, 0},
      {"a trak longer than its moov", "moov/trak", 0, 0},
      {"a trun whose data lies past the end", "moof/traf/trun", 16, 0},
      {"a trun with more samples than it holds", "moof/traf/trun", 12, 0},
      {"a fragment's decode time apart from where the one before ends", "moof/traf/tfdt", 16, 1},
  };
  for (const auto& broken : cases) {
    SCOPED_TRACE(broken.what);
    const std::filesystem::path file =
        patched(input("h264"), broken.path, broken.field, huge, scratch("broken.mp4"), broken.which);
    EXPECT_EQ(refusal({file, input("aac")}), Kind::malformed);
  }
  EXPECT_EQ(refusal({scratch("missing.mp4"), input("aac")}), Kind::unreadable);
  const std::optional<RemuxFailure> nowhere = remux({input("h264"), input("aac")}, scratch("no_folder") / "out.mp4");
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(nowhere->kind, Kind::unwritable);
}

}  // namespace
}  // namespace pindlewick
