// The readers of the site's bangumi answers on arbitrary bodies: each body
// is read as every kind of bangumi answer, and a body that is one JSON value
// is also put where the episode stream answer carries its play object, in
// each of its wrappings, to hold that reader to the video stream reader's
// reading of the same object.
#include <nlohmann/json.hpp>

#include <string>

#include "fuzz/fuzz_support.h"
#include "site/bangumi_answers.h"

namespace pindlewick::fuzz {
namespace {

site::SiteReply replyOf(std::string body) { return {true, 200, std::move(body)}; }

bool sameStreams(const site::PlayStreams& a, const site::PlayStreams& b) {
  if (a.index() != b.index()) return false;
  if (const auto* left = std::get_if<site::StreamLinks>(&a)) {
    const auto& right = std::get<site::StreamLinks>(b);
    return left->url == right.url && left->backupUrls == right.backupUrls && left->size == right.size &&
           left->quality == right.quality && left->format == right.format;
  }
  const auto& left = std::get<site::DashStreams>(a);
  const auto& right = std::get<site::DashStreams>(b);
  return left.video == right.video && left.audio == right.audio && left.dolby == right.dolby &&
         left.hiRes == right.hiRes;
}

bool sameAnswer(const site::SiteAnswer<site::PlayStreams>& a, const site::SiteAnswer<site::PlayStreams>& b) {
  if (a.index() != b.index()) return false;
  if (const auto* failure = std::get_if<site::SiteFailure>(&a)) return *failure == std::get<site::SiteFailure>(b);
  return sameStreams(std::get<site::PlayStreams>(a), std::get<site::PlayStreams>(b));
}

bool refusedFor(const site::SiteAnswer<site::PlayStreams>& answer, site::Refusal refusal) {
  const auto* failure = std::get_if<site::SiteFailure>(&answer);
  return failure && failure->refusal == refusal;
}

void checkReaders(const site::SiteReply& reply) {
  const site::SiteAnswer<site::BangumiSeason> season = site::readSeason(reply);
  if (const auto* read = std::get_if<site::BangumiSeason>(&season)) {
    for (const site::BangumiEpisode& episode : read->episodes) {
      require(episode.epId > 0 && episode.cid > 0, "an episode that was read has its ep id and cid");
    }
  }
  const site::SiteAnswer<std::int64_t> media = site::readMediaSeason(reply);
  if (const auto* id = std::get_if<std::int64_t>(&media)) require(*id > 0, "a media's season has an id");
  const site::SiteAnswer<site::PlayStreams> streams = site::readEpisodeStreams(reply);
  if (const auto* read = std::get_if<site::PlayStreams>(&streams)) {
    if (const auto* dash = std::get_if<site::DashStreams>(read)) {
      require(!dash->video.empty(), "an episode's DASH streams hold a video");
    }
  }
}

// playObject is one whole JSON value as the JSON writer wrote it, so it
// stays that one value wherever it is put.
void checkWrappings(const std::string& playObject) {
  const site::SiteAnswer<site::PlayStreams> asVideo =
      site::readPlayStreams(replyOf(R"({"code":0,"data":)" + playObject + "}"));
  const std::string inResult = R"({"video_info":)" + playObject;
  for (const std::string& wrapped : {R"({"code":0,"result":)" + inResult + "}}",
                                     R"({"code":0,"raw":{"data":)" + inResult + "}}}",
                                     R"({"code":0,"data":{"result":)" + inResult + "}}}"}) {
    require(sameAnswer(site::readEpisodeStreams(replyOf(wrapped)), asVideo),
            "an episode's play object is read as a video's");
  }
  const site::SiteAnswer<site::PlayStreams> preview = site::readEpisodeStreams(
      replyOf(R"({"code":0,"result":{"play_check":{"play_detail":"PLAY_PREVIEW"},"video_info":)" +
              playObject + "}}"));
  require(refusedFor(preview, site::Refusal::previewOnly), "a preview is never an episode's streams");
  const site::SiteAnswer<site::PlayStreams> paid = site::readEpisodeStreams(
      replyOf(R"({"code":0,"result":{"play_check":{"limit_play_reason":"PAY"},"video_info":)" + playObject + "}}"));
  require(refusedFor(paid, site::Refusal::paidOnly) || sameAnswer(paid, asVideo),
          "a paid episode is refused as paid, or read as its play object says");
}

}  // namespace
}  // namespace pindlewick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  pindlewick::fuzz::checkReaders(pindlewick::fuzz::replyOf(input));
  if (nlohmann::json::accept(input)) pindlewick::fuzz::checkWrappings(nlohmann::json::parse(input).dump());
  return 0;
}
