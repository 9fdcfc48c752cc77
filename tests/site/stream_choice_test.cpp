/*
 * Tests the choice and ordering of DASH streams and the parsing of quality and codec options, on
 * answers built by hand rather than fetched. offered() lists the 1080P codecs in the order AV1,
 * HEVC, AVC, so the AVC-first order the tests expect comes from chooseStreams and not from the
 * input. order() reduces candidates to id/codec text so whole lists can be compared.
 */
#include "site/stream_choice.h"

#include <gtest/gtest.h>

namespace pindlewick::site {
namespace {

DashStream video(int id, int codecId, std::int64_t bandwidth) {
  DashStream stream;
  stream.id = id;
  stream.codecId = codecId;
  stream.bandwidth = bandwidth;
  stream.baseUrl = "https://upos.example/" + std::to_string(id) + "-" + std::to_string(codecId) + ".m4s";
  return stream;
}

DashStream audio(int id, const char* codecs, std::int64_t bandwidth) {
  DashStream stream;
  stream.id = id;
  stream.codecs = codecs;
  stream.bandwidth = bandwidth;
  stream.baseUrl = "https://upos.example/" + std::to_string(id) + ".m4s";
  return stream;
}

// These are the codec ids used in the fixture's stream paths, where -7, -12 and -13 go with AVC,
// HEVC and AV1.
constexpr int kAvc = 7, kHevc = 12, kAv1 = 13;

// What a premium answer could offer: 4K in HEVC only, 1080P and 720P in
// three codecs, two AAC, Dolby and Hi-Res.
DashStreams offered() {
  DashStreams streams;
  streams.video = {video(120, kHevc, 9000), video(80, kAv1, 900),   video(80, kHevc, 1000), video(80, kAvc, 3000),
                   video(64, kAvc, 2000),   video(64, kHevc, 800),  video(64, kAv1, 700)};
  streams.audio = {audio(30216, "mp4a.40.2", 67000), audio(30280, "mp4a.40.2", 320000)};
  streams.dolby = {audio(30250, "ec-3", 450000)};
  streams.hiRes = audio(30251, "fLaC", 1400000);
  return streams;
}

// "id/codec" of each candidate, in order.
std::vector<std::string> order(const std::vector<StreamCandidate>& candidates) {
  std::vector<std::string> names;
  for (const StreamCandidate& candidate : candidates) {
    names.push_back(std::to_string(candidate.stream.id) + "/" + candidate.codec);
  }
  return names;
}

TEST(StreamChoice, VideoIsTheBestQualityUnderTheCeilingInThePreferredCodecThenTheFallbacks) {
  using enum VideoCodec;
  struct Case {
    const char* what;
    StreamPreferences preferences;
    std::vector<std::string> expected;
  };
  // Quality ranks before codec: with no ceiling the 4K HEVC stream leads, even though AVC comes
  // first among codecs.
  const Case cases[] = {
      {"no ceiling: 4K, only in HEVC; AVC first otherwise",
       {},
       {"120/hevc", "80/avc", "80/hevc", "80/av1", "64/avc", "64/hevc", "64/av1"}},
      {"a ceiling between qualities: the next one below", {74, {avc, hevc, av1}, false},
       {"64/avc", "64/hevc", "64/av1"}},
      {"HEVC preferred, the others in the default order", {80, {hevc, avc, av1}, false},
       {"80/hevc", "80/avc", "80/av1", "64/hevc", "64/avc", "64/av1"}},
      {"AV1 then AVC", {80, {av1, avc, hevc}, false}, {"80/av1", "80/avc", "80/hevc", "64/av1", "64/avc", "64/hevc"}},
      {"a ceiling below everything: the lowest offered", {16, {avc, hevc, av1}, false},
       {"64/avc", "64/hevc", "64/av1"}},
  };
  // Ceiling 74 lies between 80 and 64 and keeps only 64; ceiling 16 lies below everything and
  // still yields the lowest offered quality, 64.
  for (const Case& c : cases) EXPECT_EQ(order(chooseStreams(offered(), c.preferences).video), c.expected) << c.what;
}

TEST(StreamChoice, AudioIsAacByBandwidthUnlessTheBestIsAskedForOrThereIsNone) {
  // By default the two AAC streams come first, 320000 before 67000, then the Hi-Res FLAC and then
  // Dolby. The codec name comes from codecs, so mp4a.40.2 reads as aac and fLaC as flac.
  EXPECT_EQ(order(chooseStreams(offered(), {}).audio),
            (std::vector<std::string>{"30280/aac", "30216/aac", "30251/flac", "30250/ec-3"}));
  StreamPreferences best;
  best.bestAudio = true;
  EXPECT_EQ(order(chooseStreams(offered(), best).audio),
            (std::vector<std::string>{"30251/flac", "30250/ec-3", "30280/aac", "30216/aac"}));
  DashStreams onlyDolby = offered();
  onlyDolby.audio.clear();
  onlyDolby.hiRes.reset();
  // With only Dolby left it is the single candidate; with nothing left the list is empty.
  EXPECT_EQ(order(chooseStreams(onlyDolby, {}).audio), (std::vector<std::string>{"30250/ec-3"}));
  DashStreams silent = offered();
  silent.audio.clear();
  silent.dolby.clear();
  silent.hiRes.reset();
  EXPECT_TRUE(chooseStreams(silent, {}).audio.empty());
  // The sounds the site is known to encrypt could never be stored: tried last.
  DashStreams encrypted = offered();
  // Id 100010 has the highest bandwidth of all yet still goes last, with or without bestAudio.
  encrypted.audio.push_back(audio(100010, "mp4a.40.2", 999000));
  EXPECT_EQ(order(chooseStreams(encrypted, {}).audio),
            (std::vector<std::string>{"30280/aac", "30216/aac", "30251/flac", "30250/ec-3", "100010/aac"}));
  EXPECT_EQ(order(chooseStreams(encrypted, best).audio).back(), "100010/aac");
}

TEST(StreamChoice, APeerCacheLinkIsTriedAfterTheOthers) {
  DashStream stream = video(80, kAvc, 1);
  // The base link and the first backup both move behind the others, each group keeping its
  // relative order. An IPv6 literal, or a user name and a colon in the query, does not move a
  // link.
  stream.baseUrl = "https://xy1x2x3x4xy.mcdn.bilivideo.cn/v1/a.m4s";
  stream.backupUrls = {"https://cn-gd.bilivideo.com:8082/v1/b.m4s", "https://upos-sz-mirrorcos.bilivideo.com/c.m4s",
                       "http://[::1]/d.m4s", "https://u@upos-sz-mirrorali.bilivideo.com/e.m4s?x=a:1"};
  EXPECT_EQ(linksInTryOrder(stream),
            (std::vector<std::string>{"https://upos-sz-mirrorcos.bilivideo.com/c.m4s", "http://[::1]/d.m4s",
                                      "https://u@upos-sz-mirrorali.bilivideo.com/e.m4s?x=a:1",
                                      "https://xy1x2x3x4xy.mcdn.bilivideo.cn/v1/a.m4s",
                                      "https://cn-gd.bilivideo.com:8082/v1/b.m4s"}));
}

TEST(StreamChoice, QualitiesByNumberAndNameAndCodecLists) {
  const std::pair<int, const char*> names[] = {
      {127, "8K"},   {126, "杜比视界"}, {125, "HDR"},  {120, "4K"},   {116, "1080P60"}, {112, "1080P+"},
      {80, "1080P"}, {74, "720P60"},   {64, "720P"}, {32, "480P"}, {16, "360P"},     {6, "240P"},
      {100, "智能修复"}, {129, "HDR Vivid"},
  };
  for (const auto& [quality, name] : names) {
    // Each name maps both ways, and the number written as text reads back too.
    EXPECT_EQ(qualityName(quality), name);
    EXPECT_EQ(readQuality(name), quality) << name;
    EXPECT_EQ(readQuality(std::to_string(quality)), quality);
  }
  EXPECT_EQ(qualityName(48), "画质48");
  // An unknown number gets a generic name. The rejected texts show that matching is exact in case
  // and spacing and excludes zero and negatives.
  for (const char* wrong : {"", "720p", "-1", "0", "1080P60 "}) EXPECT_EQ(readQuality(wrong), std::nullopt) << wrong;

  using enum VideoCodec;
  // Named codecs come first in the given order, then the rest in the default avc, hevc, av1 order.
  // h264 and h265 are aliases, and a repeat, such as hevc after h265, is dropped.
  EXPECT_EQ(readCodecs("hevc"), (std::vector<VideoCodec>{hevc, avc, av1}));
  EXPECT_EQ(readCodecs("av1,h264"), (std::vector<VideoCodec>{av1, avc, hevc}));
  EXPECT_EQ(readCodecs("h265,hevc,av1,avc"), (std::vector<VideoCodec>{hevc, av1, avc}));
  // An empty text, an unknown codec, a trailing comma or upper case makes the whole list invalid.
  for (const char* wrong : {"", "vp9", "avc,", "AVC"}) EXPECT_EQ(readCodecs(wrong), std::nullopt) << wrong;
}

}  // namespace
}  // namespace pindlewick::site
