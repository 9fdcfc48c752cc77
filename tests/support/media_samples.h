// Fragmented MP4 streams in the layout the site serves (one track, a sidx,
// moof+mdat pairs), made by ffmpeg at test time, and the packet-for-packet
// comparison of a merged file with them. ffmpeg and ffprobe are Linux
// programs, also for the tests under Wine.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pindlewick::testing {

// The samples, by name: video "h264", "h264_edit" (B-frames and an edit
// list), "h264_negative" (signed composition offsets), "hevc" (10-bit, HDR
// colour), "av1"; audio "aac", "eac3" (5.1, an edit of 256 samples),
// "flac". Each is made once per test process (a failure is a test failure)
// and lies in a folder that lasts as long as the process.
std::filesystem::path mediaSample(const std::string& name);

// Makes the sample name at path; true when ffmpeg succeeded.
bool makeMediaSample(const std::string& name, const std::filesystem::path& path);

// A copy of a stream whose sample entry is renamed to type ("encv" or
// "enca"): what an encrypted stream's header says.
std::filesystem::path withSampleEntry(const std::filesystem::path& from, const std::string& type,
                                      const std::filesystem::path& to);

// Per packet of a stream ("0", "v:0", "a:0"): pts, dts, size, flags.
// (Durations are left out: ffmpeg knows them for some fragmented streams only.)
// An edit at the start of audio (E-AC-3's 256) is honoured in a progressive
// file as skip samples, side data ffprobe adds to the first packet's line.
std::vector<std::string> packets(const std::filesystem::path& file, const std::string& stream);
// Per packet of a stream: its size and payload MD5.
std::vector<std::string> payloads(const std::filesystem::path& file, const std::string& stream);
// The sample entry's type and the timescale; for video also where it starts
// (the same skip samples move an audio stream's start to 0).
std::vector<std::string> streamFacts(const std::filesystem::path& file, const std::string& stream);

// Test expectations: the single stream of in holds the same packets, times
// and sample entry as the stream of out.
void expectSamePackets(const std::filesystem::path& in, const std::filesystem::path& out, const std::string& stream);

}  // namespace pindlewick::testing
