/*
 * Checks the readers that turn a SiteReply into a SiteAnswer<T>, a variant of the read value or a
 * SiteFailure. A SiteReply holds whether an answer came, the HTTP status and the body. The readers
 * cover play links, DASH streams, video pages, list pages, the nav keys and device cookies. The
 * failure rows show the order of the checks: no answer first, then the HTTP status, then the JSON
 * "code", then the shape of "data". reasonText gives each failure its message, and endsBatch marks
 * the failures that must stop a whole batch.
 */
#include "site/answers.h"

#include <gtest/gtest.h>

namespace pindlewick::site {
namespace {

// Every risk-control failure, whether from status 412, a negative code or a voucher, shares this
// one reason text.
constexpr const char* kRefused = "站点拒绝了请求（风控），请稍后再试";

// The brace order is {answer came, HTTP status, body}. This helper fills the first two for a
// normal 200 reply.
SiteReply ok(std::string body) { return {true, 200, std::move(body)}; }

const std::string kOneDurl =
    R"({"code":0,"message":"0","ttl":1,"data":{"quality":64,"format":"mp4720","timelength":1000,)"
    R"("durl":[{"order":1,"length":1000,"size":4096,"url":"https://cdn.example/v.mp4?a=1\u0026b=2",)"
    R"("backup_url":["https://b1.example/v.mp4","https://b2.example/v.mp4"]}]}})";

TEST(ReadPlayurl, OneDurlEntryGivesItsLinks) {
  const SiteAnswer<StreamLinks> answer = readPlayurl(ok(kOneDurl));
  ASSERT_TRUE(std::holds_alternative<StreamLinks>(answer));
  const StreamLinks& stream = std::get<StreamLinks>(answer);
  EXPECT_EQ(stream.url, "https://cdn.example/v.mp4?a=1&b=2");
  EXPECT_EQ(stream.backupUrls, (std::vector<std::string>{"https://b1.example/v.mp4", "https://b2.example/v.mp4"}));
  EXPECT_EQ(stream.size, 4096);
  EXPECT_EQ(stream.quality, 64);
  EXPECT_EQ(stream.format, "mp4720");
}

TEST(ReadPlayurl, BackupLinksAreOptional) {
  // A null backup_url must give an empty list and not make the answer unreadable.
  const SiteAnswer<StreamLinks> answer =
      readPlayurl(ok(R"({"code":0,"data":{"durl":[{"url":"https://cdn.example/v.mp4","backup_url":null}]}})"));
  ASSERT_TRUE(std::holds_alternative<StreamLinks>(answer));
  EXPECT_TRUE(std::get<StreamLinks>(answer).backupUrls.empty());
}

// The failure expected for a reply, with the text reasonText must give it and whether endsBatch
// must hold.
struct FailureCase {
  SiteReply reply;
  SiteFailure failure;
  const char* reason;
  bool endsBatch;
};

TEST(ReadPlayurl, EveryOtherAnswerIsAFailureWithAReason) {
  // Row order traces the checks. Status 412 is risk control even with an HTML body. A 503 with
  // code 0 stays an HTTP failure, so the status is checked before the body. A v_voucher with code
  // 0 is still risk control, with no code kept. Code -10403 wins over a usable durl. Three durl
  // entries give severalPieces with the count 3. A string "0" code, or code 0 with no data at all,
  // is unreadable, while an empty data object is noStream. Only risk-control rows end the batch.
  const FailureCase cases[] = {
      {{false, 0, ""}, {Refusal::noAnswer}, "站点没有回应", false},
      {{true, 412, "<html>blocked</html>"}, {Refusal::riskControl, 412}, kRefused, true},
      {{true, 503, R"({"code":0})"}, {Refusal::httpStatus, 503}, "站点答复HTTP状态503", false},
      {ok(R"({"code":-352,"message":"风控校验失败","data":{"v_voucher":"voucher_1"}})"),
       {Refusal::riskControl, -352}, kRefused, true},
      {ok(R"({"code":-412,"message":"请求被拦截"})"), {Refusal::riskControl, -412}, kRefused, true},
      {ok(R"({"code":0,"message":"0","data":{"v_voucher":"voucher_2"}})"), {Refusal::riskControl}, kRefused, true},
      {ok(R"({"code":-400,"message":"请求错误"})"), {Refusal::badRequest, -400}, "请求有误", false},
      {ok(R"({"code":-401})"), {Refusal::notLoggedIn, -401}, "需要登录", false},
      {ok(R"({"code":-403})"), {Refusal::noPermission, -403}, "没有访问权限", false},
      {ok(R"({"code":-404,"message":"啥都木有"})"), {Refusal::noSuchVideo, -404}, "视频不存在", false},
      {ok(R"({"code":-799})"), {Refusal::tooFrequent, -799}, "请求过于频繁", false},
      {ok(R"({"code":62002})"), {Refusal::notVisible, 62002}, "视频不可见", false},
      {ok(R"({"code":62004})"), {Refusal::underReview, 62004}, "视频正在审核", false},
      {ok(R"({"code":62012})"), {Refusal::uploaderOnly, 62012}, "视频仅UP主自己可见", false},
      {ok(R"({"code":-10403,"data":{"durl":[{"url":"x"}]}})"), {Refusal::siteCode, -10403},
       "站点答复错误代码-10403", false},
      {ok(R"({"code":0,"data":{"dash":{"video":[],"audio":[]}}})"), {Refusal::dashOnly},
       "只有音视频分离的流，没有MP4", false},
      {ok(R"({"code":0,"data":{"durl":[{"url":"a"},{"url":"b"},{"url":"c"}]}})"), {Refusal::severalPieces, 3},
       "视频被分成了3段", false},
      {ok(R"({"code":0,"data":{"durl":[]}})"), {Refusal::noStream}, "答复中没有视频地址", false},
      {ok(R"({"code":0,"data":{}})"), {Refusal::noStream}, "答复中没有视频地址", false},
      {ok(R"({"code":0,"data":{"durl":[{"url":""}]}})"), {Refusal::noStream}, "答复中没有视频地址", false},
      {ok(""), {Refusal::unreadable}, "站点的答复无法读取", false},
      {ok(R"({"code":0,"data":{"durl":[{"url":"https://cut)"), {Refusal::unreadable}, "站点的答复无法读取", false},
      {ok(R"([0])"), {Refusal::unreadable}, "站点的答复无法读取", false},
      {ok(R"({"code":"0","data":{}})"), {Refusal::unreadable}, "站点的答复无法读取", false},
      {ok(R"({"code":0})"), {Refusal::unreadable}, "站点的答复无法读取", false},
      {ok(R"({"code":0,"data":{"durl":[{"size":1}]}})"), {Refusal::unreadable}, "站点的答复无法读取", false},
      {ok(R"({"code":0,"data":{"durl":[{"url":7}]}})"), {Refusal::unreadable}, "站点的答复无法读取", false},
  };
  for (const FailureCase& c : cases) {
    // The reply body is streamed on failure because reasonText rows repeat and would not identify
    // the case.
    const SiteAnswer<StreamLinks> answer = readPlayurl(c.reply);
    ASSERT_TRUE(std::holds_alternative<SiteFailure>(answer)) << c.reply.body;
    const SiteFailure& failure = std::get<SiteFailure>(answer);
    EXPECT_EQ(failure, c.failure) << c.reply.body;
    EXPECT_EQ(reasonText(failure), c.reason) << c.reply.body;
    EXPECT_EQ(endsBatch(failure), c.endsBatch) << c.reply.body;
  }
}

// A DASH answer in the site's shape: camelCase in some streams, snake_case in
// others, backups null or a list, the SegmentBase of either spelling.
const std::string kDash =
    R"({"code":0,"message":"0","ttl":1,"data":{"quality":64,"format":"flv720","dash":{"duration":60,)"
    R"("video":[{"id":80,"baseUrl":"https://a.example/80.m4s?x=1\u0026y=2","backupUrl":["https://b.example/80.m4s"],)"
    R"("bandwidth":3000000,"mimeType":"video/mp4","codecs":"avc1.640032","width":2160,"height":1080,)"
    R"("frameRate":"29.412","sar":"1:1","startWithSap":1,"SegmentBase":{"Initialization":"0-1159","indexRange":"1160-2019"},)"
    R"("codecid":7,"size":123456},)"
    R"({"id":64,"base_url":"https://a.example/64.m4s","backup_url":null,"bandwidth":800000,"codecs":"hev1.1.6.L120.90",)"
    R"("width":1280,"height":720,"frame_rate":"30.000","segment_base":{"initialization":"0-999","index_range":"1000-1500"},)"
    R"("codecid":12}],)"
    R"("audio":[{"id":30280,"baseUrl":"https://a.example/30280.m4s","base_url":"https://a.example/30280.m4s",)"
    R"("backupUrl":null,"backup_url":null,"bandwidth":329376,"codecs":"mp4a.40.2","codecid":0}],)"
    R"("dolby":{"type":2,"audio":[{"id":30250,"base_url":"https://a.example/30250.m4s","bandwidth":448000,"codecs":"ec-3"}]},)"
    R"("flac":{"display":true,"audio":{"id":30251,"baseUrl":"https://a.example/30251.m4s","bandwidth":1411000,"codecs":"fLaC"}}}}})";

TEST(ReadPlayStreams, EveryDashStreamWithEitherSpelling) {
  // The kDash answer is read into the DashStreams side of PlayStreams. Video streams are spelled
  // in camelCase in one entry and snake_case in the other, and SegmentBase is spelled both ways.
  // The dolby list and the single flac audio object become dolby and hiRes.
  const SiteAnswer<PlayStreams> answer = readPlayStreams(ok(kDash));
  ASSERT_TRUE(std::holds_alternative<PlayStreams>(answer));
  // get_if lets a progressive answer fail the ASSERT_NE below instead of throwing from std::get.
  const auto* dash = std::get_if<DashStreams>(&std::get<PlayStreams>(answer));
  ASSERT_NE(dash, nullptr);
  ASSERT_EQ(dash->video.size(), 2u);
  const DashStream& avc = dash->video[0];
  EXPECT_EQ(avc.id, 80);
  EXPECT_EQ(avc.codecId, 7);
  EXPECT_EQ(avc.codecs, "avc1.640032");
  EXPECT_EQ(avc.width, 2160);
  EXPECT_EQ(avc.height, 1080);
  EXPECT_EQ(avc.frameRate, "29.412");
  EXPECT_EQ(avc.bandwidth, 3000000);
  EXPECT_EQ(avc.baseUrl, "https://a.example/80.m4s?x=1&y=2");
  EXPECT_EQ(avc.backupUrls, std::vector<std::string>{"https://b.example/80.m4s"});
  EXPECT_EQ(avc.size, 123456);
  EXPECT_EQ(avc.initialization, "0-1159");
  EXPECT_EQ(avc.indexRange, "1160-2019");
  const DashStream& hevc = dash->video[1];
  EXPECT_EQ(hevc.baseUrl, "https://a.example/64.m4s");
  EXPECT_TRUE(hevc.backupUrls.empty());
  EXPECT_EQ(hevc.frameRate, "30.000");
  // The second stream has no "size" field, so the reader must default it to 0 rather than fail.
  EXPECT_EQ(hevc.size, 0);
  EXPECT_EQ(hevc.initialization, "0-999");
  EXPECT_EQ(hevc.indexRange, "1000-1500");
  ASSERT_EQ(dash->audio.size(), 1u);
  EXPECT_EQ(dash->audio[0].bandwidth, 329376);
  ASSERT_EQ(dash->dolby.size(), 1u);
  EXPECT_EQ(dash->dolby[0].codecs, "ec-3");
  ASSERT_TRUE(dash->hiRes.has_value());
  EXPECT_EQ(dash->hiRes->id, 30251);
}

TEST(ReadPlayStreams, ASilentVideoAndAnOldVideosProgressiveAnswer) {
  // A DASH answer with video only: null audio, a dolby block whose audio is null, and a null flac
  // must give empty lists and no hiRes, not a failure.
  const SiteAnswer<PlayStreams> silent = readPlayStreams(ok(
      R"({"code":0,"data":{"dash":{"video":[{"id":32,"base_url":"https://a.example/v.m4s"}],"audio":null,)"
      R"("dolby":{"type":0,"audio":null},"flac":null}}})"));
  ASSERT_TRUE(std::holds_alternative<PlayStreams>(silent));
  const DashStreams& streams = std::get<DashStreams>(std::get<PlayStreams>(silent));
  EXPECT_TRUE(streams.audio.empty());
  EXPECT_TRUE(streams.dolby.empty());
  EXPECT_FALSE(streams.hiRes.has_value());

  // The same reader falls back to the durl list when there is no dash block, returning the
  // StreamLinks side.
  const SiteAnswer<PlayStreams> progressive = readPlayStreams(ok(kOneDurl));
  ASSERT_TRUE(std::holds_alternative<PlayStreams>(progressive));
  EXPECT_EQ(std::get<StreamLinks>(std::get<PlayStreams>(progressive)).url, "https://cdn.example/v.mp4?a=1&b=2");
}

TEST(ReadPlayStreams, DashAnswersThatCannotBeUsed) {
  // An empty or null video list is noStream. A stream with no id, with no baseUrl, or with an
  // empty one, or audio given as an object, is unreadable. 4294967376 is 2^32 + 80, so cutting it
  // to 32 bits would quietly turn it into id 80. 18446744073709551615 is 2^64 − 1, past a signed
  // 64-bit size. A voucher beside dash is risk control, and code -404 wins over null data.
  const std::pair<const char*, SiteFailure> cases[] = {
      {R"({"code":0,"data":{"dash":{"video":[],"audio":[]}}})", {Refusal::noStream}},
      {R"({"code":0,"data":{"dash":{"video":null}}})", {Refusal::noStream}},
      {R"({"code":0,"data":{"dash":{"video":[{"id":80}]}}})", {Refusal::unreadable}},
      {R"({"code":0,"data":{"dash":{"video":[{"id":80,"baseUrl":""}]}}})", {Refusal::unreadable}},
      {R"({"code":0,"data":{"dash":{"video":[{"base_url":"https://a.example/v.m4s"}]}}})", {Refusal::unreadable}},
      {R"({"code":0,"data":{"dash":{"video":[{"id":80,"baseUrl":"https://a.example/v.m4s"}],"audio":{}}}})",
       {Refusal::unreadable}},
      // Numbers a value of ours cannot hold: not cut or rounded into another.
      {R"({"code":0,"data":{"dash":{"video":[{"id":80.5,"baseUrl":"https://a.example/v.m4s"}]}}})",
       {Refusal::unreadable}},
      {R"({"code":0,"data":{"dash":{"video":[{"id":4294967376,"baseUrl":"https://a.example/v.m4s"}]}}})",
       {Refusal::unreadable}},
      {R"({"code":0,"data":{"dash":{"video":[{"id":80,"width":1e300,"baseUrl":"https://a.example/v.m4s"}]}}})",
       {Refusal::unreadable}},
      {R"({"code":0,"data":{"dash":{"video":[{"id":80,"size":18446744073709551615,"baseUrl":"https://a.example/v.m4s"}]}}})",
       {Refusal::unreadable}},
      {R"({"code":0,"data":{"v_voucher":"voucher_1","dash":{}}})", {Refusal::riskControl}},
      {R"({"code":0,"data":{}})", {Refusal::noStream}},
      {R"({"code":-404,"data":null})", {Refusal::noSuchVideo, -404}},
  };
  for (const auto& [body, failure] : cases) {
    const SiteAnswer<PlayStreams> answer = readPlayStreams(ok(body));
    ASSERT_TRUE(std::holds_alternative<SiteFailure>(answer)) << body;
    EXPECT_EQ(std::get<SiteFailure>(answer), failure) << body;
  }
}

TEST(ReadView, TitleAndPages) {
  // The second page's cid 12345678901 is above 2^32, so page cids need 64 bits. The page's "part"
  // becomes its title with the emoji kept as given. The "dimension" object on the first page is
  // ignored.
  const SiteAnswer<VideoInfo> answer = readView(ok(
      R"({"code":0,"message":"0","ttl":1,"data":{"bvid":"BV17x411w7KC","aid":170001,"videos":2,)"
      R"("title":"标题","cid":11,"pages":[{"cid":11,"page":1,"part":"第一集","duration":5,"dimension":{}},)"
      R"({"cid":12345678901,"page":2,"part":"第二集 🎬","duration":6}]}})"));
  ASSERT_TRUE(std::holds_alternative<VideoInfo>(answer));
  const VideoInfo& video = std::get<VideoInfo>(answer);
  EXPECT_EQ(video.bvid, "BV17x411w7KC");
  EXPECT_EQ(video.title, "标题");
  ASSERT_EQ(video.pages.size(), 2u);
  EXPECT_EQ(video.pages[1].page, 2);
  EXPECT_EQ(video.pages[1].cid, 12345678901);
  EXPECT_EQ(video.pages[1].title, "第二集 🎬");
}

TEST(ReadView, FailuresOfTheVideo) {
  // An empty pages list, pages given as an object, or a page with no cid makes the video
  // unreadable. Code and status failures read as they do for play links.
  const std::pair<SiteReply, SiteFailure> cases[] = {
      {ok(R"({"code":-404,"message":"啥都木有","ttl":1})"), {Refusal::noSuchVideo, -404}},
      {ok(R"({"code":62012,"message":"仅UP主自己可见"})"), {Refusal::uploaderOnly, 62012}},
      {{true, 412, ""}, {Refusal::riskControl, 412}},
      {ok(R"({"code":0,"data":{"title":"t","pages":[]}})"), {Refusal::unreadable}},
      {ok(R"({"code":0,"data":{"title":"t","pages":{"a":{"cid":1,"page":1}}}})"), {Refusal::unreadable}},
      {ok(R"({"code":0,"data":{"title":"t","pages":[{"page":1}]}})"), {Refusal::unreadable}},
  };
  for (const auto& [reply, failure] : cases) {
    const SiteAnswer<VideoInfo> answer = readView(reply);
    ASSERT_TRUE(std::holds_alternative<SiteFailure>(answer)) << reply.body;
    EXPECT_EQ(std::get<SiteFailure>(answer), failure) << reply.body;
  }
}

TEST(ReadView, TheCollectionOfAVideoInIt) {
  // The collection comes from ugc_season. Episodes from every section are joined in order: two
  // from the first section and one from the second, three in all. partCount comes from arc.videos
  // and is 1 when arc is missing. An episode with no "part" gets an empty title. firstPage.page
  // must be 1 even where the answer says page 2.
  const SiteAnswer<VideoInfo> answer = readView(ok(
      R"({"code":0,"data":{"bvid":"BV1Zs411o7bC","title":"第一课","pages":[{"cid":9100,"page":1,"part":"入门"}],)"
      R"("season_id":9001,"ugc_season":{"id":9001,"title":"课程合集","ep_count":3,"sections":[)"
      R"({"id":1,"title":"正片","episodes":[{"bvid":"BV1Zs411o7bC","title":"第一课","aid":900001,"cid":9100,)"
      R"("arc":{"videos":1},"page":{"cid":9100,"page":1,"part":"入门"}},)"
      R"({"bvid":"BV1Zs411o7bk","title":"第二课","cid":9200,"arc":{"videos":3},"page":{"cid":9200,"page":1,"part":"上"}}]},)"
      R"({"id":2,"title":"番外","episodes":[{"bvid":"BV1Zs411o7br","title":"第三课","page":{"cid":9300,"page":2}}]}]}}})"));
  ASSERT_TRUE(std::holds_alternative<VideoInfo>(answer));
  const std::optional<Collection>& collection = std::get<VideoInfo>(answer).collection;
  ASSERT_TRUE(collection.has_value());
  EXPECT_EQ(collection->id, 9001);
  EXPECT_EQ(collection->title, "课程合集");
  ASSERT_EQ(collection->episodes.size(), 3u);
  const struct {
    const char* bvid;
    std::int64_t cid;
    const char* part;
    int partCount;
  } expected[] = {{"BV1Zs411o7bC", 9100, "入门", 1}, {"BV1Zs411o7bk", 9200, "上", 3}, {"BV1Zs411o7br", 9300, "", 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    const CollectionEpisode& episode = collection->episodes[i];
    EXPECT_EQ(episode.bvid, expected[i].bvid);
    EXPECT_EQ(episode.firstPage.cid, expected[i].cid);
    EXPECT_EQ(episode.firstPage.page, 1) << "an episode names its video's first part";
    EXPECT_EQ(episode.firstPage.title, expected[i].part);
    EXPECT_EQ(episode.partCount, expected[i].partCount);
  }
  // A video in no collection has none; one whose collection cannot be read is unreadable.
  const char* const pages = R"("pages":[{"cid":1,"page":1}])";
  // Builds a code-0 answer with one valid page plus the given extra fields, so each check below
  // changes only ugc_season.
  const auto view = [&](const std::string& rest) { return readView(ok(R"({"code":0,"data":{)" + std::string(pages) + rest + "}}")); };
  // With no ugc_season, or a null one, the video is read with no collection and does not fail.
  EXPECT_FALSE(std::get<VideoInfo>(view("")).collection.has_value());
  EXPECT_FALSE(std::get<VideoInfo>(view(R"(,"ugc_season":null)")).collection.has_value());
  // Having a season with no sections, no sections field, or an episode whose page lacks a cid
  // fails the whole video and does not drop the collection.
  for (const char* broken : {R"(,"ugc_season":{"id":1,"sections":[]})", R"(,"ugc_season":{"id":1})",
                             R"(,"ugc_season":{"id":1,"sections":[{"episodes":[{"bvid":"BV1","page":{}}]}]})"}) {
    EXPECT_EQ(std::get<SiteFailure>(view(broken)), SiteFailure{Refusal::unreadable}) << broken;
  }
}

TEST(ReadLists, PartListsArchivesAndASeriesName) {
  const SiteAnswer<std::vector<VideoPage>> pages =
      readPageList(ok(R"({"code":0,"data":[{"cid":9200,"page":1,"part":"上"},{"cid":9201,"page":2,"part":"中"}]})"));
  ASSERT_TRUE(std::holds_alternative<std::vector<VideoPage>>(pages));
  ASSERT_EQ(std::get<std::vector<VideoPage>>(pages).size(), 2u);
  EXPECT_EQ(std::get<std::vector<VideoPage>>(pages)[1].cid, 9201);

  // The total comes from page.total, not from the count of archives (3 against 2). pubdate is kept
  // as published, and an archive without it still reads.
  const SiteAnswer<ArchivePage> archives = readArchives(ok(
      R"({"code":0,"data":{"aids":[2,1],"archives":[{"aid":2,"bvid":"BV1Qs411o7dV","title":"新","pubdate":1600100000},)"
      R"({"aid":1,"bvid":"BV1Qs411o7d5","title":"旧"}],"page":{"num":1,"size":2,"total":3}}})"));
  ASSERT_TRUE(std::holds_alternative<ArchivePage>(archives));
  EXPECT_EQ(std::get<ArchivePage>(archives).total, 3);
  ASSERT_EQ(std::get<ArchivePage>(archives).archives.size(), 2u);
  EXPECT_EQ(std::get<ArchivePage>(archives).archives[0].published, 1600100000);
  EXPECT_EQ(std::get<ArchivePage>(archives).archives[1].bvid, "BV1Qs411o7d5");
  // Null archives with a total present give an empty page, which is valid at the end of a list.
  const SiteAnswer<ArchivePage> empty = readArchives(ok(R"({"code":0,"data":{"archives":null,"page":{"total":0}}})"));
  EXPECT_TRUE(std::get<ArchivePage>(empty).archives.empty());

  const SiteAnswer<std::string> name = readSeriesName(ok(R"({"code":0,"data":{"meta":{"name":"旧视频列表"}}})"));
  EXPECT_EQ(std::get<std::string>(name), "旧视频列表");

  // An archive with no bvid or an empty bvid, or a page with no total, is unreadable. Code -404 is
  // reported as noSuchVideo here too.
  const std::pair<SiteAnswer<ArchivePage>, SiteFailure> failures[] = {
      {readArchives(ok(R"({"code":-404,"message":"啥都木有"})")), {Refusal::noSuchVideo, -404}},
      {readArchives(ok(R"({"code":0,"data":{"archives":[{"aid":1}],"page":{"total":1}}})")), {Refusal::unreadable}},
      {readArchives(ok(R"({"code":0,"data":{"archives":[{"bvid":""}],"page":{"total":1}}})")), {Refusal::unreadable}},
      {readArchives(ok(R"({"code":0,"data":{"archives":[]}})")), {Refusal::unreadable}},
  };
  for (const auto& [answer, failure] : failures) EXPECT_EQ(std::get<SiteFailure>(answer), failure);
  // An empty page list, or meta without a name, is a failure, while an empty archive page above is
  // not.
  EXPECT_TRUE(std::holds_alternative<SiteFailure>(readPageList(ok(R"({"code":0,"data":[]})"))));
  EXPECT_TRUE(std::holds_alternative<SiteFailure>(readSeriesName(ok(R"({"code":0,"data":{"meta":{}}})"))));
}

TEST(ReadNav, KeysAlsoWhenNotLoggedIn) {
  // Code -101 (not logged in) still gives an answer. The two keys are the file names of img_url
  // and sub_url without their path and ".png", and loggedIn comes out false.
  const SiteAnswer<NavAnswer> answer = readNav(ok(
      R"({"code":-101,"message":"账号未登录","data":{"isLogin":false,"wbi_img":{)"
      R"("img_url":"https://i0.hdslb.com/bfs/wbi/7cd084941338484aae1ad9425b84077c.png",)"
      R"("sub_url":"https://i0.hdslb.com/bfs/wbi/4932caff0ff746eab6f01bf08b70ac45.png"}}})"));
  ASSERT_TRUE(std::holds_alternative<NavAnswer>(answer));
  EXPECT_EQ(std::get<NavAnswer>(answer).keys.imgKey, "7cd084941338484aae1ad9425b84077c");
  EXPECT_EQ(std::get<NavAnswer>(answer).keys.subKey, "4932caff0ff746eab6f01bf08b70ac45");
  EXPECT_FALSE(std::get<NavAnswer>(answer).login.loggedIn);
}

TEST(ReadNav, AnswersWithoutUsableKeys) {
  // Missing wbi_img, or an img_url whose file name is not key-shaped ("short"), is unreadable even
  // when the other key is fine. A voucher with -352 is risk control, and status 500 is an HTTP
  // failure before the body is looked at.
  const std::pair<SiteReply, SiteFailure> cases[] = {
      {ok(R"({"code":-101,"data":{"isLogin":false}})"), {Refusal::unreadable}},
      {ok(R"({"code":-101,"data":{"wbi_img":{"img_url":"https://i0/bfs/wbi/short.png",)"
          R"("sub_url":"https://i0/bfs/wbi/4932caff0ff746eab6f01bf08b70ac45.png"}}})"),
       {Refusal::unreadable}},
      {ok(R"({"code":-352,"data":{"v_voucher":"v"}})"), {Refusal::riskControl, -352}},
      {{true, 500, ""}, {Refusal::httpStatus, 500}},
  };
  for (const auto& [reply, failure] : cases) {
    const SiteAnswer<NavAnswer> answer = readNav(reply);
    ASSERT_TRUE(std::holds_alternative<SiteFailure>(answer)) << reply.body;
    EXPECT_EQ(std::get<SiteFailure>(answer), failure) << reply.body;
  }
}

TEST(ReadFinger, BothCookies) {
  // b_3 and b_4 become buvid3 and buvid4 exactly as given, so the percent escapes in buvid4 are
  // not decoded.
  const SiteAnswer<DeviceCookies> answer =
      readFinger(ok(R"({"code":0,"message":"ok","data":{"b_3":"A-B-C-infoc","b_4":"D-E-F-G%3D%3D"}})"));
  ASSERT_TRUE(std::holds_alternative<DeviceCookies>(answer));
  EXPECT_EQ(std::get<DeviceCookies>(answer).buvid3, "A-B-C-infoc");
  EXPECT_EQ(std::get<DeviceCookies>(answer).buvid4, "D-E-F-G%3D%3D");
  // Both cookies are needed: an answer with only b_3 is a failure.
  EXPECT_TRUE(std::holds_alternative<SiteFailure>(readFinger(ok(R"({"code":0,"data":{"b_3":"A"}})"))));
}

}  // namespace
}  // namespace pindlewick::site
