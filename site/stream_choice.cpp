/*
 * Ranks the video and audio streams of a DASH answer into try orders, and turns quality and codec
 * names into text and back. chooseStreams passes the offered streams through videoCandidates and
 * audioCandidates. Each of these filters and stable-sorts a copy and wraps every stream with
 * candidateOf, so each candidate also carries its links from linksInTryOrder, its quality name or
 * sound kind, and codecName. qualityName and readQuality share kQualityNames and the two
 * phrase-named qualities, so a name one prints is a name the other reads back. readCodecs builds
 * the codec order that codecRank later ranks by.
 */
#include "site/stream_choice.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>

#include "text/phrases.h"

namespace pindlewick::site {
namespace {

struct NamedQuality {
  int quality;
  std::string_view name;  // plain resolutions; the others are phrases
};

// Searched by number in qualityName and by name in readQuality; no number or name appears twice,
// so either search finds at most one entry. 126 and 100 are absent because their names are
// phrases.
constexpr NamedQuality kQualityNames[] = {
    {127, "8K"},     {125, "HDR"},   {120, "4K"},   {116, "1080P60"}, {112, "1080P+"}, {80, "1080P"},
    {74, "720P60"},  {64, "720P"},   {32, "480P"},  {16, "360P"},     {6, "240P"},     {129, "HDR Vivid"},
};

constexpr int kDolbyVision = 126;
constexpr int kRepaired = 100;

// The codec a video stream is in, by its id or else its codecs string.
std::optional<VideoCodec> videoCodecOf(const DashStream& stream) {
  // The id decides first; only an id other than 7, 12 or 13 falls through to the prefix of the
  // codecs string.
  switch (stream.codecId) {
    case 7: return VideoCodec::avc;
    case 12: return VideoCodec::hevc;
    case 13: return VideoCodec::av1;
    default: break;
  }
  const std::string_view codecs = stream.codecs;
  if (codecs.starts_with("avc")) return VideoCodec::avc;
  if (codecs.starts_with("hev") || codecs.starts_with("hvc")) return VideoCodec::hevc;
  if (codecs.starts_with("av01")) return VideoCodec::av1;
  return std::nullopt;
}

// Unknown codecs come after every named one.
std::size_t codecRank(const DashStream& stream, const std::vector<VideoCodec>& preferred) {
  const std::optional<VideoCodec> codec = videoCodecOf(stream);
  if (!codec) return preferred.size();
  // A known codec that preferred leaves out gets the same rank as an unknown one, because find
  // then returns end.
  return static_cast<std::size_t>(std::find(preferred.begin(), preferred.end(), *codec) - preferred.begin());
}

bool isPeerCache(std::string_view url) {
  const std::string_view host = linkHost(url);
  // After an IPv6 address's brackets, a colon can only start a port.
  const std::size_t bracket = host.rfind(']');
  // For "cn.example.com:8082" the colon is found. For "[::1]" the search starts at the ']' and
  // finds none, so an IPv6 host without a port is not a peer cache.
  const bool namesPort = host.find(':', bracket == std::string_view::npos ? 0 : bracket) != std::string_view::npos;
  return namesPort || host.find(".mcdn.") != std::string_view::npos;
}

StreamCandidate candidateOf(const DashStream& stream, std::string qualityText, std::string codec) {
  return {stream, linksInTryOrder(stream), std::move(qualityText), std::move(codec)};
}

std::vector<StreamCandidate> videoCandidates(const DashStreams& offered, const StreamPreferences& preferences) {
  // The filtering below works on a copy, so offered stays as it came.
  std::vector<DashStream> streams = offered.video;
  const auto above = [&](const DashStream& stream) {
    // With no ceiling this is false for each stream, so nothing is erased.
    return preferences.qualityCeiling && stream.id > *preferences.qualityCeiling;
  };
  // If any stream is within the ceiling, every stream above it is dropped: a ceiling of 80 with
  // 120, 80 and 64 offered keeps 80 and 64. all_of is true on an empty list, and the else branch
  // then leaves it empty.
  if (!std::all_of(streams.begin(), streams.end(), above)) std::erase_if(streams, above);
  // Only the lowest quality when every one is above the ceiling.
  else if (!streams.empty()) {
    const int lowest = std::min_element(streams.begin(), streams.end(), [](const auto& a, const auto& b) {
                         return a.id < b.id;
                       })->id;
    // Every codec and bandwidth of the lowest id stays: a ceiling of 32 with 80 and 64 offered
    // keeps all the 64 streams.
    std::erase_if(streams, [&](const DashStream& stream) { return stream.id != lowest; });
  }
  // Orders by id from high to low, then codec preference, then bandwidth from high to low. With
  // the default codecs, 80 hevc, 80 avc and 64 avc become 80 avc, 80 hevc, 64 avc; full ties keep
  // their offered order.
  std::stable_sort(streams.begin(), streams.end(), [&](const DashStream& a, const DashStream& b) {
    if (a.id != b.id) return a.id > b.id;
    const std::size_t rankA = codecRank(a, preferences.codecs);
    const std::size_t rankB = codecRank(b, preferences.codecs);
    if (rankA != rankB) return rankA < rankB;
    return a.bandwidth > b.bandwidth;
  });
  std::vector<StreamCandidate> candidates;
  for (const DashStream& stream : streams) {
    candidates.push_back(candidateOf(stream, qualityName(stream.id), codecName(stream)));
  }
  return candidates;
}

// The audio ids the site serves encrypted; nothing of them can be stored.
bool isEncryptedSound(const DashStream& stream) { return stream.id >= 100008 && stream.id <= 100010; }

std::vector<StreamCandidate> byBandwidth(std::vector<StreamCandidate> candidates) {
  // Stable, so streams of equal bandwidth keep the order they were added in.
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    return a.stream.bandwidth > b.stream.bandwidth;
  });
  return candidates;
}

std::vector<StreamCandidate> encryptedLast(std::vector<StreamCandidate> candidates) {
  // Moves the encrypted sounds to the end without reordering either group.
  std::stable_partition(candidates.begin(), candidates.end(),
                        [](const StreamCandidate& candidate) { return !isEncryptedSound(candidate.stream); });
  return candidates;
}

std::vector<StreamCandidate> audioCandidates(const DashStreams& offered, bool bestAudio) {
  std::vector<StreamCandidate> aac;
  for (const DashStream& stream : offered.audio) aac.push_back(candidateOf(stream, "AAC", codecName(stream)));
  std::vector<StreamCandidate> others;
  for (const DashStream& stream : offered.dolby) {
    others.push_back(candidateOf(stream, "Dolby", codecName(stream)));
  }
  if (offered.hiRes) others.push_back(candidateOf(*offered.hiRes, "Hi-Res", codecName(*offered.hiRes)));
  if (bestAudio) {
    // Merged before sorting, so a Dolby or Hi-Res stream with more bandwidth can come before every
    // AAC one.
    aac.insert(aac.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    return encryptedLast(byBandwidth(std::move(aac)));
  }
  // Without bestAudio each group is sorted on its own, and all AAC comes before Dolby and Hi-Res.
  std::vector<StreamCandidate> candidates = byBandwidth(std::move(aac));
  for (StreamCandidate& other : byBandwidth(std::move(others))) candidates.push_back(std::move(other));
  // Either way the encrypted ids go last, and their bandwidth order is kept.
  return encryptedLast(std::move(candidates));
}

}  // namespace

StreamChoice chooseStreams(const DashStreams& offered, const StreamPreferences& preferences) {
  return {videoCandidates(offered, preferences), audioCandidates(offered, preferences.bestAudio)};
}

std::string codecName(const DashStream& stream) {
  if (const std::optional<VideoCodec> codec = videoCodecOf(stream)) {
    constexpr std::string_view kNames[] = {"avc", "hevc", "av1"};
    // Indexes by the enum's value, so kNames must follow the enum order avc, hevc, av1.
    return std::string(kNames[static_cast<int>(*codec)]);
  }
  if (stream.codecs.starts_with("mp4a")) return "aac";
  if (stream.codecs == "fLaC") return "flac";
  // Any other sound keeps its codecs string as it came, for example "ec-3".
  return stream.codecs;
}

std::vector<std::string> linksInTryOrder(const DashStream& stream) {
  std::vector<std::string> links = {stream.baseUrl};
  links.insert(links.end(), stream.backupUrls.begin(), stream.backupUrls.end());
  // Stable, so the base link still comes before its backups within each group, and peer caches
  // keep their own order at the end.
  std::stable_partition(links.begin(), links.end(), [](const std::string& link) { return !isPeerCache(link); });
  return links;
}

std::string streamLine(const DashStream& stream, std::string_view kind, std::string_view name) {
  const bool video = kind == "video";
  // A sound gets "-" for size and frame rate; a video with an empty frameRate gets "-" for the
  // frame rate only.
  return std::string(kind) + " " + std::to_string(stream.id) + " " + std::string(name) + " " + codecName(stream) +
         " " + (video ? std::to_string(stream.width) + "x" + std::to_string(stream.height) : "-") + " " +
         (video && !stream.frameRate.empty() ? stream.frameRate : "-") + " " + std::to_string(stream.bandwidth);
}

std::string_view linkHost(std::string_view url) {
  const std::size_t scheme = url.find("://");
  // The 3 skips "://" itself.
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (const std::size_t user = url.rfind('@'); user != std::string_view::npos) url.remove_prefix(user + 1);
  return url;
}

std::string qualityName(int quality) {
  // Checked before the table because these two names are phrases, not plain text.
  if (quality == kDolbyVision) return std::string(phraseUtf8(Phrase::qualityDolbyVision));
  if (quality == kRepaired) return std::string(phraseUtf8(Phrase::qualityRepaired));
  for (const NamedQuality& named : kQualityNames) {
    if (named.quality == quality) return std::string(named.name);
  }
  // A number with no name becomes the numbered phrase followed by the number.
  return std::string(phraseUtf8(Phrase::qualityNumbered)) + std::to_string(quality);
}

std::optional<int> readQuality(std::string_view text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must parse as a positive int. "0", "-1", "80x" and an empty text fall through
  // to the name lookups.
  if (error == std::errc() && end == text.data() + text.size() && number > 0) return number;
  // Compared through qualityName, so the text must match the phrase exactly as it is printed.
  for (int quality : {kDolbyVision, kRepaired}) {
    if (text == qualityName(quality)) return quality;
  }
  for (const NamedQuality& named : kQualityNames) {
    if (text == named.name) return named.quality;
  }
  return std::nullopt;
}

std::optional<std::vector<VideoCodec>> readCodecs(std::string_view text) {
  constexpr std::pair<std::string_view, VideoCodec> kNames[] = {
      {"avc", VideoCodec::avc}, {"h264", VideoCodec::avc}, {"hevc", VideoCodec::hevc},
      {"h265", VideoCodec::hevc}, {"av1", VideoCodec::av1},
  };
  std::vector<VideoCodec> codecs;
  // Splits on commas. Because start may equal size, an empty text or a trailing comma yields an
  // empty name, and the whole list is refused.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    const std::string_view name = text.substr(start, end - start);
    const auto* named = std::find_if(std::begin(kNames), std::end(kNames), [&](const auto& n) { return n.first == name; });
    if (named == std::end(kNames)) return std::nullopt;
    // Repeats are dropped: "avc,h264" gives avc once.
    if (std::find(codecs.begin(), codecs.end(), named->second) == codecs.end()) codecs.push_back(named->second);
    // After the last name, end is size, so start becomes size + 1 and the loop ends.
    start = end + 1;
  }
  // Codecs not named follow in the default order: "av1,h264" gives av1, avc, hevc.
  for (VideoCodec codec : StreamPreferences{}.codecs) {
    if (std::find(codecs.begin(), codecs.end(), codec) == codecs.end()) codecs.push_back(codec);
  }
  return codecs;
}

}  // namespace pindlewick::site
