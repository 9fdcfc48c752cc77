/*
 * Builds short fragmented MP4 samples with ffmpeg from generated test signals, and compares
 * streams packet by packet through ffprobe and ffmpeg's framemd5 output. Each recipe is an ffmpeg
 * argument list joined from a shared signal source and the shared movflags layout, and mediaSample
 * keeps the results in one process-wide folder. The comparison helpers run a Linux command that
 * writes into a file next to the inspected one, read that file back line by line, and hand the
 * lines to gtest to compare.
 */
#include "tests/support/media_samples.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/support/test_servers.h"

namespace pindlewick::testing {
namespace {

using Strings = std::vector<std::string>;

// ffmpeg's mp4 muxer in the site's layout: an index after the moov, fragments
// starting at key frames with their data counted from their moof.
const std::string kLayout = "+frag_keyframe+default_base_moof+global_sidx";

// Four seconds at 25 frames per second; with -g 25 in the video recipes that puts a key frame, and
// so a fragment start, at each second.
Strings videoSource() { return {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=4"}; }
Strings audioSource(const std::string& filter = "anull") {
  // ffmpeg counts -frag_duration in microseconds, so audio fragments last at most one second of
  // the four.
  return {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=4", "-af", filter,
          "-frag_duration", "1000000"};
}
// Takes the left list by value and appends the right one, so recipes can be chained without
// changing either operand.
Strings operator+(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What ffmpeg is asked for each sample. "h264_edit" is written after its
// first fragment (delay_moov), which gives its init an edit list for the
// B-frame delay; E-AC-3 needs the same and gets an edit of 256 samples.
const std::map<std::string, Strings>& recipes() {
  static const std::map<std::string, Strings> all{
      {"h264", videoSource() + Strings{"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "25",
                                       "-sc_threshold", "0", "-video_track_timescale", "16000", "-movflags",
                                       kLayout + "+empty_moov"}},
      {"h264_edit", videoSource() + Strings{"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "25",
                                            "-sc_threshold", "0", "-video_track_timescale", "16000",
                                            "-movflags", kLayout + "+delay_moov"}},
      {"h264_negative", videoSource() + Strings{"-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-g", "25",
                                                "-sc_threshold", "0", "-video_track_timescale", "16000",
                                                "-movflags", kLayout + "+empty_moov+negative_cts_offsets"}},
      {"hevc", videoSource() + Strings{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                       "log-level=error:keyint=25", "-pix_fmt", "yuv420p10le", "-tag:v", "hev1",
                                       "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace",
                                       "bt2020nc", "-video_track_timescale", "16000", "-movflags",
                                       kLayout + "+empty_moov"}},
      {"av1", videoSource() + Strings{"-c:v", "libsvtav1", "-preset", "12", "-g", "25", "-pix_fmt", "yuv420p10le",
                                      "-video_track_timescale", "16000", "-movflags", kLayout + "+empty_moov"}},
      {"aac", audioSource() + Strings{"-c:a", "aac", "-b:a", "64k", "-movflags", kLayout + "+empty_moov"}},
      {"eac3", audioSource("pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0") +
                   Strings{"-c:a", "eac3", "-b:a", "384k", "-movflags", kLayout + "+delay_moov"}},
      {"flac", audioSource() + Strings{"-c:a", "flac", "-sample_fmt", "s32", "-strict", "-2", "-movflags",
                                       kLayout + "+empty_moov"}},
  };
  return all;
}

// What a command writes into the file it is given last, line by line.
Strings linesWritten(Strings argv, const std::filesystem::path& file) {
  // The output file goes last, right after the caller's trailing option such as ffprobe's -o or
  // ffmpeg's format.
  argv.push_back(linuxPath(file));
  // A failing command fails the test, but the function goes on and returns whatever the file
  // holds.
  EXPECT_TRUE(runCommand(argv)) << argv[0] << " failed";
  Strings lines;
  std::istringstream text(readFile(file));
  for (std::string line; std::getline(text, line);) {
    // Empty lines are dropped, which packets relies on when it looks at each line's last
    // character.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

bool makeMediaSample(const std::string& name, const std::filesystem::path& path) {
  // An unknown name makes recipes().at throw std::out_of_range; -y lets ffmpeg overwrite a file
  // already at path.
  return runCommand(Strings{"ffmpeg", "-v", "error", "-y"} + recipes().at(name) + Strings{linuxPath(path)});
}

std::filesystem::path mediaSample(const std::string& name) {
  static TempDir folder;
  const std::filesystem::path path = folder.path() / (name + ".mp4");
  // A sample is made only when its file is not there yet, so each name costs one ffmpeg run per
  // process.
  if (!std::filesystem::exists(path)) {
    EXPECT_TRUE(makeMediaSample(name, path)) << "ffmpeg could not make " << name;
  }
  return path;
}

// The sample entry's type follows stsd's header (8), version and flags (4),
// entry count (4) and the entry's size (4).
std::filesystem::path withSampleEntry(const std::filesystem::path& from, const std::string& type,
                                      const std::filesystem::path& to) {
  std::string bytes = readFile(from);
  // If "stsd" starts at offset 100, its box starts at 96 and the type's bytes are overwritten from
  // 116; only the first "stsd" in the file is changed.
  bytes.replace(bytes.find("stsd") - 4 + 20, type.size(), type);
  writeFile(to, bytes);
  return to;
}

Strings packets(const std::filesystem::path& file, const std::string& stream) {
  Strings lines = linesWritten({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                "packet=pts,dts,size,flags", "-of", "csv=p=0", linuxPath(file), "-o"},
                               std::filesystem::path(file) += ".packets");
  for (std::string& line : lines) {
    // A line ending in a comma loses it, so a trailing empty field does not count as a difference.
    if (line.back() == ',') line.pop_back();
  }
  return lines;
}

Strings payloads(const std::filesystem::path& file, const std::string& stream) {
  Strings sums;
  for (const std::string& line : linesWritten({"ffmpeg", "-v", "error", "-y", "-i", linuxPath(file), "-map",
                                               "0:" + stream, "-c", "copy", "-f", "framemd5"},
                                              std::filesystem::path(file) += ".framemd5")) {
    if (line[0] == '#') continue;
    std::size_t field = 0;  // past stream, dts, pts and duration: size and MD5
    for (int i = 0; i < 4; ++i) field = line.find(',', field) + 1;
    // For the line "0,0,0,512,1234,abc" the loop leaves field at "1234"; the inner find hits the
    // comma after the size, the outer one finds none after the MD5, so substr takes the rest:
    // "1234,abc".
    sums.push_back(line.substr(field, line.find(',', line.find(',', field) + 1) - field));
  }
  return sums;
}

Strings streamFacts(const std::filesystem::path& file, const std::string& stream) {
  const std::string facts = stream == "a:0" ? "stream=codec_tag_string,time_base"
                                            : "stream=codec_tag_string,time_base,start_time";
  return linesWritten({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", facts, "-of",
                       "csv=p=0", linuxPath(file), "-o"},
                      std::filesystem::path(file) += ".facts");
}

void expectSamePackets(const std::filesystem::path& in, const std::filesystem::path& out, const std::string& stream) {
  // in holds one stream, so it is always read as stream 0, while out is read as the stream named.
  EXPECT_EQ(payloads(in, "0"), payloads(out, stream)) << in;
  EXPECT_EQ(packets(in, "0"), packets(out, stream)) << in;
  EXPECT_EQ(streamFacts(in, stream), streamFacts(out, stream)) << in;
}

}  // namespace pindlewick::testing
