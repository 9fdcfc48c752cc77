#include "site/bangumi_answers.h"

#include <string>
#include <string_view>
#include <utility>

#include "site/answer_json.h"
#include "site/stream_choice.h"
#include "text/phrases.h"

namespace pindlewick::site {
namespace {

// Members-only and region-locked episodes share this code; its message tells them apart.
constexpr std::int64_t kCodeEpisodeRefused = -10403;

bool names(std::string_view message, Phrase marker) {
  return message.find(phraseUtf8(marker)) != std::string_view::npos;
}

// A code other than 0 as the failure it stands for; -10403 says why in its
// message alone.
SiteFailure refusalOf(const Envelope& envelope) {
  if (envelope.code == kCodeEpisodeRefused) {
    const json& message = fieldOrNull(envelope.answer, "message");
    const std::string text = message.is_string() ? message.get<std::string>() : std::string();
    if (names(text, Phrase::markerMembership)) return {Refusal::memberOnly, envelope.code};
    if (names(text, Phrase::markerRegion)) return {Refusal::regionLocked, envelope.code};
  }
  return failureOfCode(envelope.code);
}

// Reads one answer with reader(answer) when its code is 0; a missing field
// or one of another type makes the answer unreadable.
template <typename Value, typename Reader>
SiteAnswer<Value> readResult(const SiteReply& reply, Reader reader) {
  SiteAnswer<Envelope> opened = openEnvelope(reply);
  if (const auto* failure = std::get_if<SiteFailure>(&opened)) return *failure;
  const Envelope& envelope = std::get<Envelope>(opened);
  if (envelope.code != 0) return refusalOf(envelope);
  try {
    return reader(envelope.answer);
  } catch (const json::exception&) {
    return unreadable();
  }
}

std::string textOr(const json& object, const char* name) {
  const json& field = fieldOrNull(object, name);
  return field.is_null() ? std::string() : field.get<std::string>();
}

// A positive whole number under name; anything else is no id.
std::int64_t idOf(const json& object, const char* name) {
  const auto id = wholeNumber<std::int64_t>(object.at(name));
  if (id <= 0) throw json::other_error::create(501, "an id that is not positive", &object);
  return id;
}

BangumiEpisode episodeOf(const json& entry) {
  return {idOf(entry, entry.contains("id") ? "id" : "ep_id"),
          wholeNumberOr<std::int64_t>(entry, "aid", 0),
          textOr(entry, "bvid"),
          idOf(entry, "cid"),
          textOr(entry, "title"),
          textOr(entry, "long_title")};
}

SiteAnswer<BangumiSeason> seasonOf(const json& answer) {
  const json& result = answer.at("result");
  BangumiSeason season{wholeNumber<std::int64_t>(result.at("season_id")), textOr(result, "title"), {}};
  if (season.title.empty()) season.title = textOr(result, "season_title");
  const json& episodes = result.at("episodes");
  if (!episodes.is_array()) return unreadable();
  for (const json& entry : episodes) season.episodes.push_back(episodeOf(entry));
  return season;
}

SiteAnswer<std::int64_t> mediaSeasonOf(const json& answer) {
  return idOf(answer.at("result").at("media"), "season_id");
}

// The object that holds video_info and play_check, in the wrapping the site
// chose: result, raw.data or data.result.
const json& playPayloadOf(const json& answer) {
  for (const json* payload : {&fieldOrNull(answer, "result"), &fieldOrNull(fieldOrNull(answer, "raw"), "data"),
                              &fieldOrNull(fieldOrNull(answer, "data"), "result")}) {
    if (payload->is_object() && (payload->contains("video_info") || payload->contains("play_check"))) {
      return *payload;
    }
  }
  throw json::other_error::create(501, "no play object", &answer);
}

bool offersStream(const json& playObject) {
  return playObject.is_object() && (playObject.contains("dash") || playObject.contains("durl"));
}

SiteAnswer<PlayStreams> episodeStreamsOf(const json& answer) {
  const json& payload = playPayloadOf(answer);
  const json& check = fieldOrNull(payload, "play_check");
  const json& playObject = fieldOrNull(payload, "video_info");
  if (textOr(check, "play_detail") == "PLAY_PREVIEW") return SiteFailure{Refusal::previewOnly};
  if (textOr(check, "limit_play_reason") == "PAY" && !offersStream(playObject)) return SiteFailure{Refusal::paidOnly};
  return playStreamsOf(playObject);
}

}  // namespace

SiteAnswer<BangumiSeason> readSeason(const SiteReply& reply) { return readResult<BangumiSeason>(reply, seasonOf); }

SiteAnswer<std::int64_t> readMediaSeason(const SiteReply& reply) {
  return readResult<std::int64_t>(reply, mediaSeasonOf);
}

SiteAnswer<PlayStreams> readEpisodeStreams(const SiteReply& reply) {
  return readResult<PlayStreams>(reply, episodeStreamsOf);
}

// The bangumi gateway takes no signature and no fingerprint; qn 127 asks for
// whatever the sender may have (a visitor gets 480P).
QueryParameters episodeStreamParameters(std::int64_t epId) {
  return {{"ep_id", std::to_string(epId)},
          {"qn", "127"},
          {"fnval", kEveryDashStream},
          {"fnver", "0"},
          {"fourk", "1"},
          {"from_client", "BROWSER"},
          {"drm_tech_type", "2"}};
}

}  // namespace pindlewick::site
