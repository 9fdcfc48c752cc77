/*
 * Checks the readers for bangumi answers, which wrap their payload in "result" instead of "data":
 * readSeason, readMediaSeason and readEpisodeStreams. It also checks episodeStreamParameters,
 * which builds the query for an episode's streams. Each answer is turned into one line by outcome
 * and a describe function, either "refused: " plus the reason text or a listing of the read
 * values. This lets every table row compare a single string. The helpers that build JSON add
 * fields the readers must skip, so extra fields in the site's answers are shown not to break
 * reading.
 */
#include "site/bangumi_answers.h"

#include <gtest/gtest.h>

#include <map>

namespace pindlewick::site {
namespace {

// A reply that came with status 200 and the given body: {answer came, status, body}.
SiteReply ok(std::string body) { return {true, 200, std::move(body)}; }

// What a reader gave, in one line: the failure's reason, or the values.
template <typename Value, typename Describe>
std::string outcome(const SiteAnswer<Value>& answer, Describe describe) {
  // A failure gives its reasonText behind "refused: ". Otherwise the value is handed to the
  // describe function.
  if (const auto* failure = std::get_if<SiteFailure>(&answer)) return "refused: " + reasonText(*failure);
  return describe(std::get<Value>(answer));
}

std::string describeSeason(const BangumiSeason& season) {
  // Gives "seasonId title:" then one bracket per episode, "[epId aid bvid cid title|longTitle]". A
  // missing bvid therefore shows as two spaces between aid and cid.
  std::string text = std::to_string(season.seasonId) + " " + season.title + ":";
  for (const BangumiEpisode& episode : season.episodes) {
    text += " [" + std::to_string(episode.epId) + " " + std::to_string(episode.aid) + " " + episode.bvid + " " +
            std::to_string(episode.cid) + " " + episode.title + "|" + episode.longTitle + "]";
  }
  return text;
}

std::string describeStreams(const PlayStreams& streams) {
  // A progressive answer is shown as "mp4 " and its url. A DASH answer lists each video as
  // v<id>:url and then each audio as a<id>:url, in the order read.
  if (const auto* progressive = std::get_if<StreamLinks>(&streams)) return "mp4 " + progressive->url;
  const DashStreams& dash = std::get<DashStreams>(streams);
  std::string text = "dash";
  for (const DashStream& video : dash.video) text += " v" + std::to_string(video.id) + ":" + video.baseUrl;
  for (const DashStream& audio : dash.audio) text += " a" + std::to_string(audio.id) + ":" + audio.baseUrl;
  return text;
}

// An episode in the site's shape, with the fields the reader skips.
std::string episode(const std::string& ids, const std::string& title, const std::string& longTitle) {
  // The ids are pasted in raw, so a row can drop or change any of them. Badge, cover, duration,
  // status, rights and skip are there only to be ignored.
  return R"({)" + ids + R"(,"title":")" + title + R"(","long_title":")" + longTitle +
         R"(","badge":"","cover":"http://i0.hdslb.com/e.jpg","duration":1420000,"status":2,)"
         R"("rights":{"allow_dm":1,"allow_download":1,"area_limit":0},"skip":{"op":{"start":0,"end":90}}})";
}

// The first episode has both "id" and "ep_id" and the second has only "id", so both spellings of
// the episode id are read.
const std::string kEpisodeOne =
    episode(R"("id":340001,"ep_id":340001,"aid":900001,"bvid":"BV1aa411c7m1","cid":7100001)", "1", "出发");
const std::string kEpisodeTwo = episode(R"("id":340002,"aid":900002,"bvid":"BV1aa411c7m2","cid":7100002)", "2", "");
// A trailer among the extras, and an uploader's video (cid 0) as type 5 lists them.
const std::string kSections =
    R"("section":[{"id":5001,"title":"花絮预告","type":1,"episodes":[)" +
    episode(R"("id":349001,"aid":900101,"bvid":"BV1aa411c7x1","cid":7109001)", "PV1", "预告") +
    R"(]},{"id":5002,"title":"UP主陪你看","type":5,"episodes":[{"id":0,"aid":5,"cid":0,"link_type":"BVID"}]}])";

std::string seasonAnswer(const std::string& result) {
  // Wraps the given result fields in a code-0 envelope with season_id 4001 and fields the reader
  // ignores. Each row then adds only titles, episodes and sections.
  return R"({"code":0,"message":"success","result":{"season_id":4001,"media_id":28220001,"type":1,)"
         R"("cover":"http://i0.hdslb.com/s.jpg","rights":{"area_limit":0,"allow_download":1},)" +
         result + "}}";
}

TEST(ReadSeason, MainEpisodesInOrderOrWhyNot) {
  const std::string bothTitles = R"("title":"测试番剧 第二季","season_title":"第二季",)";
  // Only the main "episodes" list is read, in order, and the trailer and uploader-video sections
  // are skipped. "title" is used, and an empty one falls back to "season_title". A missing aid
  // reads as 0 and a missing bvid as empty. A season with no episodes is still valid. A data
  // envelope, a missing or object episodes field, or an episode missing cid, with cid 0, with no
  // or negative id, or with a numeric title, is unreadable.
  const std::pair<SiteReply, std::string> cases[] = {
      {ok(seasonAnswer(bothTitles + R"("episodes":[)" + kEpisodeOne + "," + kEpisodeTwo + "]," + kSections)),
       "4001 测试番剧 第二季: [340001 900001 BV1aa411c7m1 7100001 1|出发] [340002 900002 BV1aa411c7m2 7100002 2|]"},
      // Newer answers name the ep id ep_id; older ones leave out the video's ids.
      {ok(seasonAnswer(R"("title":"","season_title":"第一季","episodes":[)" +
                       episode(R"("ep_id":340009,"cid":7100009)", "正片", "") + "]")),
       "4001 第一季: [340009 0  7100009 正片|]"},
      {ok(seasonAnswer(R"("title":"未开播","episodes":[],)" + kSections)), "4001 未开播:"},
      {ok(R"({"code":-404,"message":"啥都木有"})"), "refused: 视频不存在"},
      {{true, 412, "blocked"}, "refused: 站点拒绝了请求（风控），请稍后再试"},
      {{false, 0, ""}, "refused: 站点没有回应"},
      // The video API's envelope is no season.
      {ok(R"({"code":0,"data":{"season_id":4001,"title":"x","episodes":[]}})"), "refused: 站点的答复无法读取"},
      {ok(seasonAnswer(R"("title":"x")")), "refused: 站点的答复无法读取"},
      {ok(seasonAnswer(R"("title":"x","episodes":{})")), "refused: 站点的答复无法读取"},
      {ok(seasonAnswer(R"("title":"x","episodes":[)" + episode(R"("id":340001)", "1", "") + "]")),
       "refused: 站点的答复无法读取"},
      {ok(seasonAnswer(R"("title":"x","episodes":[)" + episode(R"("id":340001,"cid":0)", "1", "") + "]")),
       "refused: 站点的答复无法读取"},
      {ok(seasonAnswer(R"("title":"x","episodes":[)" + episode(R"("cid":7100001)", "1", "") + "]")),
       "refused: 站点的答复无法读取"},
      {ok(seasonAnswer(R"("title":"x","episodes":[)" + episode(R"("id":-3,"cid":7100001)", "1", "") + "]")),
       "refused: 站点的答复无法读取"},
      {ok(seasonAnswer(R"("title":"x","episodes":[{"id":340001,"cid":7100001,"title":3}])")),
       "refused: 站点的答复无法读取"},
      {ok(R"({"code":0,"result":null})"), "refused: 站点的答复无法读取"},
  };
  for (const auto& [reply, expected] : cases) {
    EXPECT_EQ(outcome(readSeason(reply), describeSeason), expected) << reply.body;
  }
}

TEST(ReadMediaSeason, TheSeasonTheMediaNames) {
  // The season id comes from result.media.season_id. A missing or zero season id, or a "data"
  // envelope, is unreadable.
  const std::pair<SiteReply, std::string> cases[] = {
      {ok(R"({"code":0,"message":"success","result":{"media":{"media_id":28220001,"season_id":4001,)"
          R"("title":"测试番剧","new_ep":{"id":340007,"index":"7"},"type":1}}})"),
       "4001"},
      {ok(R"({"code":-404,"message":"啥都木有"})"), "refused: 视频不存在"},
      {ok(R"({"code":0,"result":{"media":{"media_id":28220001}}})"), "refused: 站点的答复无法读取"},
      {ok(R"({"code":0,"result":{"media":{"season_id":0}}})"), "refused: 站点的答复无法读取"},
      {ok(R"({"code":0,"data":{"media":{"season_id":4001}}})"), "refused: 站点的答复无法读取"},
  };
  for (const auto& [reply, expected] : cases) {
    // The value read is a plain season id, so it is shown as its decimal digits.
    EXPECT_EQ(outcome(readMediaSeason(reply), [](std::int64_t id) { return std::to_string(id); }), expected)
        << reply.body;
  }
}

// A play object shared by the stream rows. accept_quality, seek_type and support_formats are extra
// fields the readers must skip.
const std::string kVideoInfo =
    R"({"quality":32,"format":"flv480","timelength":1420000,"accept_quality":[32,16],"seek_type":"offset",)"
    R"("dash":{"duration":1420,"video":[{"id":32,"baseUrl":"http://c.example/32.m4s","backupUrl":null,)"
    R"("codecid":7,"codecs":"avc1.64001F","bandwidth":400000}],)"
    R"("audio":[{"id":30280,"base_url":"http://c.example/a.m4s","codecid":0,"bandwidth":320000}],)"
    R"("dolby":{"type":0,"audio":null},"flac":null},)"
    R"("support_formats":[{"quality":80,"need_login":true,"need_vip":false,"has_preview":false}]})";
// What describeStreams must give for kVideoInfo: its one video stream and then its one audio
// stream.
constexpr const char* kDashRead = "dash v32:http://c.example/32.m4s a30280:http://c.example/a.m4s";
// A play_check that allows the whole episode, with no limit reason.
const std::string kWhole = R"("play_check":{"limit_play_reason":"","play_detail":"PLAY_WHOLE"})";
const std::string kBusiness =
    R"("play_view_business_info":{"episode_info":{"ep_id":340001,"cid":7100001},"season_info":{"season_id":4001}})";

// Wraps a payload in the code-0 "result" envelope of the episode play endpoint.
std::string v2(const std::string& payload) { return R"({"code":0,"message":"success","result":{)" + payload + "}}"; }

TEST(ReadEpisodeStreams, ThePlayObjectOfEveryWrappingOrTheRefusal) {
  const std::string preview = R"("play_check":{"limit_play_reason":"PAY","play_detail":"PLAY_PREVIEW"})";
  const std::string paid = R"("play_check":{"limit_play_reason":"PAY","play_detail":"PLAY_NONE"})";
  const std::pair<SiteReply, std::string> cases[] = {
      {ok(v2(R"("video_info":)" + kVideoInfo + "," + kWhole + "," + kBusiness)), kDashRead},
      {ok(R"({"code":0,"raw":{"code":0,"data":{"video_info":)" + kVideoInfo + "," + kWhole + "}}}"), kDashRead},
      {ok(R"({"code":0,"data":{"result":{"video_info":)" + kVideoInfo + "}}}"), kDashRead},
      // An old episode offered as one MP4.
      {ok(v2(R"("video_info":{"quality":32,"durl":[{"url":"http://c.example/e.mp4","size":9}]})")),
       "mp4 http://c.example/e.mp4"},
      // Bought: the stream comes although the episode is a paid one.
      {ok(v2(R"("video_info":)" + kVideoInfo +
             R"(,"play_check":{"limit_play_reason":"PAY","play_detail":"PLAY_WHOLE"})")),
       kDashRead},
      {ok(R"({"code":-10403,"message":"大会员专享限制"})"), "refused: 需要大会员"},
      {ok(R"({"code":-10403,"message":"\u5927\u4f1a\u5458\u4e13\u4eab"})"), "refused: 需要大会员"},
      {ok(R"({"code":-10403,"message":"抱歉您所在地区不可观看！"})"), "refused: 所在地区无法观看"},
      {ok(R"({"code":-10403,"message":"权限不足"})"), "refused: 站点答复错误代码-10403"},
      {ok(R"({"code":-10403})"), "refused: 站点答复错误代码-10403"},
      {ok(R"({"code":-404,"message":"啥都木有"})"), "refused: 视频不存在"},
      {{true, 412, "blocked"}, "refused: 站点拒绝了请求（风控），请稍后再试"},
      // A preview clip is never the episode, in whichever wrapping it comes.
      {ok(v2(R"("video_info":)" + kVideoInfo + "," + preview)), "refused: 只能看预览"},
      {ok(R"({"code":0,"data":{"result":{"video_info":)" + kVideoInfo + "," + preview + "}}}"),
       "refused: 只能看预览"},
      {ok(v2(paid)), "refused: 需要付费"},
      {ok(v2(R"("video_info":null,)" + paid)), "refused: 需要付费"},
      {ok(v2(R"("video_info":{"quality":32,"accept_quality":[]},)" + paid)), "refused: 需要付费"},
      {ok(v2(R"("video_info":{"quality":32},)" + kWhole)), "refused: 答复中没有视频地址"},
      {ok(v2(kWhole)), "refused: 答复中没有视频地址"},
      {ok(v2(R"("video_info":{"v_voucher":"voucher_1"})")), "refused: 站点拒绝了请求（风控），请稍后再试"},
      // The video API's play object is not where this endpoint puts it.
      {ok(R"({"code":0,"data":)" + kVideoInfo + "}"), "refused: 站点的答复无法读取"},
      {ok(R"({"code":0,"result":null})"), "refused: 站点的答复无法读取"},
      {ok(v2(R"("video_info":{"dash":{"video":[{"id":32}]}})")), "refused: 站点的答复无法读取"},
      {ok(v2(R"("video_info":{},"play_check":{"play_detail":1})")), "refused: 站点的答复无法读取"},
  };
  for (const auto& [reply, expected] : cases) {
    EXPECT_EQ(outcome(readEpisodeStreams(reply), describeStreams), expected) << reply.body;
  }
}

TEST(ReadEpisodeStreams, ReadsThePlayObjectAsTheVideoStreamReaderDoes) {
  // The same play object is read by both readers, once under result.video_info and once under
  // data, and both must give equal stream lists.
  const SiteAnswer<PlayStreams> episode = readEpisodeStreams(ok(v2(R"("video_info":)" + kVideoInfo)));
  const SiteAnswer<PlayStreams> video = readPlayStreams(ok(R"({"code":0,"data":)" + kVideoInfo + "}"));
  ASSERT_TRUE(std::holds_alternative<PlayStreams>(episode));
  ASSERT_TRUE(std::holds_alternative<PlayStreams>(video));
  const auto& read = std::get<DashStreams>(std::get<PlayStreams>(episode));
  const auto& expected = std::get<DashStreams>(std::get<PlayStreams>(video));
  // This compares whole DashStream vectors, so DashStream needs == and every field must agree, not
  // just the ids.
  EXPECT_EQ(read.video, expected.video);
  EXPECT_EQ(read.audio, expected.audio);
}

TEST(EpisodeStreamParameters, AnUnsignedRequestForEveryDashStream) {
  // Every name is expected exactly once with the value shown. The map comparison ignores the order
  // of the parameters.
  const QueryParameters parameters = episodeStreamParameters(340003);
  // A std::map keeps only the first of two equal names, so comparing the sizes below catches a
  // name given twice.
  const std::map<std::string, std::string> byName(parameters.begin(), parameters.end());
  EXPECT_EQ(byName.size(), parameters.size()) << "a parameter named twice";
  const std::map<std::string, std::string> expected = {
      {"ep_id", "340003"}, {"fnval", "4048"},      {"fnver", "0"},          {"fourk", "1"},
      {"qn", "127"},       {"from_client", "BROWSER"}, {"drm_tech_type", "2"},
  };
  EXPECT_EQ(byName, expected);
}

}  // namespace
}  // namespace pindlewick::site
