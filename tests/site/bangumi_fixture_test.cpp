// The fixture site's bangumi endpoints as the bangumi readers read them:
// what the command line's bangumi tests stand on.
#include <gtest/gtest.h>

#include <filesystem>

#include "site/bangumi_answers.h"
#include "site/site_http.h"
#include "site/stream_choice.h"
#include "tests/site/fixture_site.h"

namespace pindlewick::site {
namespace {

using testing::FixtureSite;

// The season the fixture serves under id 4001; reading it by id, by episode or through its media
// id must all give this id.
constexpr std::int64_t kSeasonId = 4001;
// Timeout in seconds passed to every fetchApi call in this file.
constexpr int kTimeoutSeconds = 30;

// Prefixes the fixture's base address, so each test names only the path and query that the reader
// under test would ask for.
SiteReply ask(const FixtureSite& site, const std::string& pathAndQuery) {
  return fetchApi(site.base() + pathAndQuery, "", kTimeoutSeconds);
}

// Joins the pairs in their given order as name=value with '&' between them and no escaping:
// {a,1},{b,2} gives "a=1&b=2", and no pairs give "".
std::string queryOf(const QueryParameters& parameters) {
  std::string query;
  for (const auto& [name, value] : parameters) query += (query.empty() ? "" : "&") + name + "=" + value;
  return query;
}

// Lists a season answer's episode ids in order; a failure answer gives an empty list, so comparing
// it with the expected ids fails instead of throwing.
std::vector<std::int64_t> epIdsOf(const SiteAnswer<BangumiSeason>& answer) {
  std::vector<std::int64_t> ids;
  if (const auto* season = std::get_if<BangumiSeason>(&answer)) {
    for (const BangumiEpisode& episode : season->episodes) ids.push_back(episode.epId);
  }
  return ids;
}

// Reads one season three ways, by season id, by a later or trailer episode id and by media id, and
// checks that unknown media and episode ids come back as failures.
TEST(BangumiFixture, TheSameSeasonByItsIdByAnyEpisodeAndThroughItsMedia) {
  const FixtureSite site;
  const SiteAnswer<BangumiSeason> byId = readSeason(ask(site, "/pgc/view/web/season?season_id=4001"));
  ASSERT_TRUE(std::holds_alternative<BangumiSeason>(byId));
  const BangumiSeason& season = std::get<BangumiSeason>(byId);
  EXPECT_EQ(season.seasonId, kSeasonId);
  EXPECT_EQ(season.title, "测试番剧");
  // Eight main episodes; the extras' trailer, 349001, must not be among them.
  const std::vector<std::int64_t> mainEpisodes = {340001, 340002, 340003, 340004, 340005, 340006, 340007, 340008};
  EXPECT_EQ(epIdsOf(byId), mainEpisodes) << "the trailer of the extras is no episode";
  for (const BangumiEpisode& episode : season.episodes) {
    EXPECT_GT(episode.cid, 0);
    EXPECT_GT(episode.aid, 0);
    EXPECT_EQ(episode.bvid.substr(0, 3), "BV1");
  }
  // Episode three carries a bare number as its title and no long title, unlike episode one.
  EXPECT_EQ(season.episodes[2].title, "3");
  EXPECT_EQ(season.episodes[2].longTitle, "");
  EXPECT_EQ(season.episodes[0].longTitle, "出发");
  // A later episode, and the trailer, still list the season from its first episode.
  for (const char* ep : {"340005", "349001"}) {
    EXPECT_EQ(epIdsOf(readSeason(ask(site, std::string("/pgc/view/web/season?ep_id=") + ep))), mainEpisodes) << ep;
  }
  const SiteAnswer<std::int64_t> media = readMediaSeason(ask(site, "/pgc/review/user?media_id=28220001"));
  EXPECT_EQ(media, (SiteAnswer<std::int64_t>{kSeasonId}));
  // An unknown media id reads as noSuchVideo, carrying the site's code -404.
  EXPECT_EQ(readMediaSeason(ask(site, "/pgc/review/user?media_id=1")),
            (SiteAnswer<std::int64_t>{SiteFailure{Refusal::noSuchVideo, -404}}));
  // An episode id the fixture doesn't know must not read as a season.
  EXPECT_EQ(readSeason(ask(site, "/pgc/view/web/season?ep_id=1")).index(), 1u);
}

// The episode's signal as the reader tells it: the qualities of its DASH
// videos, or the reason it is refused.
std::string streamsOf(const SiteAnswer<PlayStreams>& answer) {
  // A failure becomes its reason text, a play object without DASH streams becomes "mp4", and
  // otherwise each video's quality id is listed before the audio count, so three videos of id 32
  // and three audio streams give "32 32 32 with 3 AAC".
  if (const auto* failure = std::get_if<SiteFailure>(&answer)) return reasonText(*failure);
  const auto* dash = std::get_if<DashStreams>(&std::get<PlayStreams>(answer));
  if (!dash) return "mp4";
  std::string qualities;
  for (const DashStream& video : dash->video) qualities += std::to_string(video.id) + " ";
  return qualities + "with " + std::to_string(dash->audio.size()) + " AAC";
}

TEST(BangumiFixture, EachEpisodesSignalAsTheStreamReaderTellsIt) {
  const FixtureSite site;
  // Each of the eight episodes and the trailer, with the text streamsOf must give for it.
  const std::pair<std::int64_t, std::string> cases[] = {
      // A visitor gets 480P, in each codec, whichever wrapping the play object comes in.
      {340001, "32 32 32 with 3 AAC"},
      {340002, "32 32 32 with 3 AAC"},
      {340003, "32 32 32 with 3 AAC"},
      {340004, "需要大会员"},
      {340005, "所在地区无法观看"},
      {340006, "只能看预览"},
      {340007, "需要付费"},
      {340008, "32 32 32 with 3 AAC"},
      {349001, "视频不存在"},
  };
  for (const auto& [ep, expected] : cases) {
    // The query is the one the program itself builds for the episode, so episodeStreamParameters
    // is covered along with the reader.
    const SiteReply reply = ask(site, "/pgc/player/web/v2/playurl?" + queryOf(episodeStreamParameters(ep)));
    EXPECT_EQ(streamsOf(readEpisodeStreams(reply)), expected) << ep;
  }
}

// The answer's body is text, so the stream's length stands for its bytes.
std::string contentLength(const SiteReply& reply) {
  const std::string field = "Content-Length: ";
  // Matches the first case-sensitive "Content-Length: "; with no such field the result is an empty
  // string.
  const std::size_t at = reply.headers.find(field);
  if (at == std::string::npos) return "";
  const std::size_t start = at + field.size();
  // Reads up to the line's '\r'; if none follows, find gives npos and substr keeps the rest of the
  // headers.
  return reply.headers.substr(start, reply.headers.find('\r', start) - start);
}

TEST(BangumiFixture, AnEpisodesChosenStreamsAreTheRealOnes) {
  // This fixture also serves media files, so the chosen links can be fetched.
  const FixtureSite site = testing::siteWithMedia();
  const SiteAnswer<PlayStreams> answer =
      readEpisodeStreams(ask(site, "/pgc/player/web/v2/playurl?" + queryOf(episodeStreamParameters(340001))));
  ASSERT_TRUE(std::holds_alternative<PlayStreams>(answer));
  // std::get throws if episode 340001's play object is not DASH; the empty braces give
  // chooseStreams a default-constructed second argument.
  const StreamChoice choice = chooseStreams(std::get<DashStreams>(std::get<PlayStreams>(answer)), {});
  ASSERT_FALSE(choice.video.empty());
  ASSERT_FALSE(choice.audio.empty());
  // The first video candidate is matched against h264.mp4 and the first audio candidate against
  // aac.mp4.
  for (const auto& [candidate, file] :
       {std::pair{choice.video[0], "h264.mp4"}, std::pair{choice.audio[0], "aac.mp4"}}) {
    const SiteReply stream = fetchApi(candidate.links[0], "", kTimeoutSeconds);
    EXPECT_EQ(stream.status, 200) << candidate.links[0];
    // A served length equal to the file's size on disk shows the link returns that file.
    EXPECT_EQ(contentLength(stream), std::to_string(std::filesystem::file_size(testing::siteMedia() / file)))
        << candidate.links[0];
  }
}

}  // namespace
}  // namespace pindlewick::site
