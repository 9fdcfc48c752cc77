// Which of a DASH answer's streams a part is downloaded from, and in which
// order the others follow when every link of one fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/answers.h"

namespace pindlewick::site {

// What the stream request asks for: the progressive MP4, or every DASH
// stream (video and audio apart).
enum class StreamKind { progressive, dash };

// The fnval that asks for every DASH stream, "16|64|128|256|512|1024|2048":
// HDR, 4K, Dolby, 8K and AV1 included.
inline constexpr const char* kEveryDashStream = "4048";

enum class VideoCodec { avc, hevc, av1 };

// What the user asks for.
struct StreamPreferences {
  std::optional<int> qualityCeiling;  // a quality number; none: the best offered
  std::vector<VideoCodec> codecs = {VideoCodec::avc, VideoCodec::hevc, VideoCodec::av1};  // first preferred
  bool bestAudio = false;  // also Dolby and Hi-Res, by bandwidth, instead of AAC first
};

// One stream to try, with its links in the order to try them.
struct StreamCandidate {
  DashStream stream;               // as offered
  std::vector<std::string> links;  // base then backups, peer caches last
  std::string qualityName;         // UTF-8: "1080P", "杜比视界"; for a sound its kind: "AAC", "Dolby", "Hi-Res"
  std::string codec;               // "avc", "hevc", "av1", "aac", "ec-3", "flac", or the stream's codecs
};

// The streams of a part, best first: the first video and the first audio
// are the choice, the others the fallbacks. audio is empty for a silent video.
struct StreamChoice {
  std::vector<StreamCandidate> video;
  std::vector<StreamCandidate> audio;
};

// Video: the highest quality not above the ceiling (when none is, the lowest
// offered), among its codecs the first preferred, then the same quality's
// next codec, then the next lower quality. Audio: AAC by bandwidth, then
// Dolby and Hi-Res by bandwidth; with bestAudio all of them by bandwidth.
StreamChoice chooseStreams(const DashStreams& offered, const StreamPreferences& preferences);

// The codec a stream is in: "avc", "hevc", "av1", "aac", "ec-3", "flac", or
// else the stream's codecs string.
std::string codecName(const DashStream& stream);

// A stream's links in the order to try: base then backups, except that a
// peer cache's (its host names a port, or holds ".mcdn.") comes after the others.
std::vector<std::string> linksInTryOrder(const DashStream& stream);

// A stream as the user reads it, in UTF-8: kind, id, name, codec,
// width×height, frame rate, bandwidth ("video 80 1080P avc 1920x1080 29.412
// 2000000"; "-" where a sound has none).
std::string streamLine(const DashStream& stream, std::string_view kind, std::string_view name);

// A link's host and port, without its path, query or user: what may be
// shown of a signed link.
std::string_view linkHost(std::string_view url);

// The name a quality number goes by, in UTF-8: "1080P", "杜比视界", "画质n".
std::string qualityName(int quality);

// --quality: a number or one of the names qualityName gives.
std::optional<int> readQuality(std::string_view text);

// --codec: a comma list of avc (h264), hevc (h265), av1; the codecs left
// out follow in the default order.
std::optional<std::vector<VideoCodec>> readCodecs(std::string_view text);

}  // namespace pindlewick::site
