/*
 * Tests the resolver that turns a video address and part number into stream links, against a local
 * fixture site that records every request with its path, query and headers. Each test resolves
 * parts with resolvePart and then reads the fixture's log through requests() or requestsFor(). It
 * checks what was asked, in what shape and how often, since keys, cookies and the video's details
 * are kept across calls on one resolver. The outcome is a variant of ResolvedPart or PartFailure
 * beside a part count; the helpers resolved and failed unwrap it and throw on the other case,
 * which gtest reports as a failure.
 */
#include "site/site_resolver.h"

#include <gtest/gtest.h>

#include "http/http_request.h"
#include "http/trusted_authorities.h"
#include "site/site_http.h"
#include "tests/site/fixture_site.h"

namespace pindlewick::site {
namespace {

using testing::FixtureSite;

// The address carries p=3 and a tracking parameter, yet the part comes from resolvePart's argument
// and the view request carries only the bvid.
constexpr std::string_view kTwelveParts = "https://www.bilibili.com/video/BV17x411w7KC?p=3&vd_source=x";
constexpr std::string_view kProblems = "BV1y7411Q7Eq";

// Most of the resolver's work is the same for both kinds of answer; the
// progressive MP4's is the simpler to check.
SiteResolver resolverFor(const FixtureSite& site) {
  // Points the site's hosts at the fixture's base address.
  SiteSettings settings{siteHostsAt(site.base()), 10};
  settings.streams = StreamKind::progressive;
  return SiteResolver(settings);
}

// Throws with the failure's reason, so a test that expects success shows why the part failed.
ResolvedPart resolved(const PartResolution& resolution) {
  if (const auto* failure = std::get_if<PartFailure>(&resolution.outcome)) {
    throw std::runtime_error("the part failed: " + failure->reason);
  }
  return std::get<ResolvedPart>(resolution.outcome);
}

PartFailure failed(const PartResolution& resolution) {
  if (!std::holds_alternative<PartFailure>(resolution.outcome)) throw std::runtime_error("the part resolved");
  return std::get<PartFailure>(resolution.outcome);
}

// The value of one parameter of a recorded request's query.
std::string parameter(const nlohmann::json& request, const std::string& name) {
  // The <missing> marker tells an absent parameter from one that is present but empty.
  return testing::parameterOf(request, name).value_or("<missing>");
}

TEST(SiteResolver, MultiPartVideoResolvesEveryPartWithItsNameAndStopsAfterTheLast) {
  const FixtureSite site;
  SiteResolver resolver = resolverFor(site);
  const char* const names[] = {
      "P01 开始.mp4", "P02 第二集： 安装／配置？.mp4", "P03 第三集 安装.mp4", "P04 🎬 한국어 ภาษาไทย.mp4",
      "P05.mp4",      "P06 第六集.mp4",                "P07 第七集.mp4",      "P08 第八集.mp4",
      "P09 第九集.mp4", "P10 第十集.mp4",              "P11 第十一集.mp4",     "P12 结尾.mp4",
  };
  for (int part = 1; part <= 12; ++part) {
    const PartResolution resolution = resolver.resolvePart(kTwelveParts, part);
    EXPECT_EQ(resolution.partCount, 12);
    const ResolvedPart stream = resolved(resolution);
    // The fixture numbers cids from 5000: part 1 is 5000 and part 12 is 5011.
    const std::string cid = std::to_string(4999 + part);
    EXPECT_TRUE(stream.link.starts_with(site.base() + "/cdn/" + cid + ".mp4?deadline=")) << stream.link;
    ASSERT_EQ(stream.backupLinks.size(), 1u);
    EXPECT_TRUE(stream.backupLinks[0].starts_with(site.base() + "/cdn-backup/" + cid + ".mp4?")) << part;
    EXPECT_EQ(stream.fileName, names[part - 1]);
    // The size follows the fixture's rule 20000 + cid % 1000; for example, part 2 with cid 5001
    // gives 20001.
    EXPECT_EQ(stream.size, 20000 + (4999 + part) % 1000);
    EXPECT_EQ(stream.quality, 80);
  }
  // One past the last part still reports twelve parts and ends the batch.
  const PartResolution past = resolver.resolvePart(kTwelveParts, 13);
  EXPECT_EQ(past.partCount, 12);
  EXPECT_EQ(failed(past).reason, "视频只有12个分P");
  EXPECT_TRUE(failed(past).stopsBatch);

  // Keys and cookies once per batch, the video once per address text.
  EXPECT_EQ(site.requestsFor("/x/frontend/finger/spi").size(), 1u);
  EXPECT_EQ(site.requestsFor("/x/web-interface/nav").size(), 1u);
  const std::vector<nlohmann::json> views = site.requestsFor("/x/web-interface/view");
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0]["query"], "bvid=BV17x411w7KC");
  EXPECT_EQ(site.requestsFor("/x/player/wbi/playurl").size(), 12u);
}

// What a 2026 stream request must carry, whatever it asks for: without the
// fingerprint and the player's page id the gateway refuses it or withholds
// 720P and above.
void expectThe2026Shape(const nlohmann::json& playurl) {
  // Every stream request must match these parameters exactly, compared in their encoded query
  // form. Because cid 5001 is part 2 of kTwelveParts, callers must pass the stream request for
  // that part.
  const std::pair<const char*, const char*> expected[] = {
      {"bvid", "BV17x411w7KC"}, {"cid", "5001"},   {"qn", "127"}, {"fnver", "0"}, {"fourk", "1"},
      {"try_look", "1"},        {"web_location", "1315873"},      {"dm_img_list", "%5B%5D"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(parameter(playurl, name), value) << name;
  // These three only get a minimum length or a prefix, so their content is left free.
  EXPECT_GE(parameter(playurl, "dm_img_str").size(), 16u);
  EXPECT_GE(parameter(playurl, "dm_cover_img_str").size(), 32u);
  EXPECT_TRUE(parameter(playurl, "dm_img_inter").starts_with("%7B%22ds%22%3A%5B%5D%2C%22wh%22%3A%5B"))
      << parameter(playurl, "dm_img_inter");
}

TEST(SiteResolver, StreamRequestsAskForTheProgressiveMp4LikeABrowserOnTheSite) {
  const FixtureSite site;
  SiteResolver resolver = resolverFor(site);
  resolved(resolver.resolvePart(kTwelveParts, 2));
  const std::vector<nlohmann::json> requests = site.requests();
  // One part on a fresh resolver makes exactly four requests, with the cookie request first and
  // the stream request last.
  ASSERT_EQ(requests.size(), 4u);
  // The cookies first, so that every later request carries them.
  EXPECT_EQ(requests[0]["path"], "/x/frontend/finger/spi");
  EXPECT_FALSE(requests[0]["headers"].contains("cookie"));
  const nlohmann::json& playurl = requests[3];
  EXPECT_EQ(playurl["path"], "/x/player/wbi/playurl");
  expectThe2026Shape(playurl);
  const std::pair<const char*, const char*> progressive[] = {
      {"fnval", "1"}, {"platform", "html5"}, {"high_quality", "1"}};
  for (const auto& [name, value] : progressive) EXPECT_EQ(parameter(playurl, name), value) << name;
  // The stream API refuses browsers older than Chrome 130.
  const std::string agent = requests[3]["headers"]["user-agent"];
  const std::size_t chrome = agent.find("Chrome/");
  ASSERT_NE(chrome, std::string::npos) << agent;
  // Seven characters skip the token that was found, and stoi reads the major version up to the
  // first dot, giving 131 from 131.0.0.0.
  EXPECT_GE(std::stoi(agent.substr(chrome + 7)), 130) << agent;
  // Starts at 1 because the first request is the one that obtains the cookies; every later one
  // must carry the same browser, Referer, Origin and the fixture's cookie line.
  for (std::size_t i = 1; i < requests.size(); ++i) {
    const nlohmann::json& headers = requests[i]["headers"];
    EXPECT_EQ(headers["user-agent"], kBrowserUserAgent) << i;
    EXPECT_EQ(headers["referer"], "https://www.bilibili.com/") << i;
    EXPECT_EQ(headers["origin"], "https://www.bilibili.com") << i;
    EXPECT_EQ(headers["cookie"],
              "buvid3=D3F1C1E2-0A0B-4C5D-8E9F-FIXTURE00001infoc; "
              "buvid4=A1B2C3D4-E5F6-0718-293A-FIXTURE00002-024011-abcdef%3D%3D")
        << i;
  }
}

// A DASH answer lists every quality anyway; the progressive MP4 is the one
// quality asked for, so a ceiling goes into the request.
TEST(SiteResolver, AQualityCeilingIsAskedForOnlyOfTheProgressiveMp4) {
  const FixtureSite site;
  // Both kinds get the same ceiling, each on its own resolver; the log keeps their stream requests
  // in loop order, progressive first.
  for (const StreamKind kind : {StreamKind::progressive, StreamKind::dash}) {
    SiteSettings settings{siteHostsAt(site.base()), 10};
    settings.streams = kind;
    settings.preferences.qualityCeiling = 64;
    SiteResolver resolver(settings);
    resolver.resolvePart(kTwelveParts, 2);
  }
  const std::vector<nlohmann::json> requests = site.requestsFor("/x/player/wbi/playurl");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(parameter(requests[0], "qn"), "64");
  EXPECT_EQ(parameter(requests[1], "qn"), "127");
}

// DASH is what a resolver asks for unless told otherwise.
SiteResolver dashResolverFor(const FixtureSite& site, StreamPreferences preferences = {}) {
  SiteSettings settings{siteHostsAt(site.base()), 10};
  settings.preferences = std::move(preferences);
  return SiteResolver(settings);
}

TEST(SiteResolver, ADashRequestAsksForEveryStreamAndGivesTheChoiceInTryOrder) {
  const FixtureSite site;
  SiteResolver resolver = dashResolverFor(site);
  const ResolvedPart part = resolved(resolver.resolvePart(kTwelveParts, 2));
  const std::vector<nlohmann::json> playurls = site.requestsFor("/x/player/wbi/playurl");
  ASSERT_EQ(playurls.size(), 1u);
  expectThe2026Shape(playurls[0]);
  // DASH is asked for with fnval 4048 instead of 1, and the two progressive-only parameters must
  // be absent rather than empty.
  EXPECT_EQ(parameter(playurls[0], "fnval"), "4048");
  for (const char* progressiveOnly : {"platform", "high_quality"}) {
    EXPECT_EQ(parameter(playurls[0], progressiveOnly), "<missing>") << progressiveOnly;
  }

  ASSERT_TRUE(part.dash && part.offered);
  // With no ceiling, the offered list and the chosen list both hold nine videos, so none was
  // dropped.
  EXPECT_EQ(part.offered->video.size(), 9u);
  EXPECT_EQ(part.fileName, "P02 第二集： 安装／配置？.mp4");
  // The file name adds the P02 prefix and .mp4, and writes the title's colon, slash and question
  // mark in their full-width forms.
  EXPECT_EQ(part.title, "第二集: 安装/配置?");
  const std::vector<StreamCandidate>& video = part.dash->video;
  ASSERT_EQ(video.size(), 9u);
  EXPECT_EQ(video[0].stream.id, 80);
  EXPECT_EQ(video[0].qualityName, "1080P");
  EXPECT_EQ(video[0].codec, "avc");
  // 20000 + (5001 + 80) % 1000 = 20081, so the size rule uses the cid plus the stream id.
  EXPECT_EQ(video[0].stream.size, 20000 + (5001 + 80) % 1000);
  // The links come in try order: the peer path, then the backup, then the primary.
  EXPECT_EQ(video[0].links, (std::vector<std::string>{site.base() + "/dash-peer/5001-80-7.m4s",
                                                      site.base() + "/dash-backup/5001-80-7.m4s",
                                                      site.base() + "/dash/5001-80-7.m4s"}));
  EXPECT_EQ(video[1].codec, "hevc");
  EXPECT_EQ(video[1].stream.size, 0);  // not given
  EXPECT_EQ(video[3].stream.id, 64);
  // The part's own link and quality are those of the first video candidate.
  EXPECT_EQ(part.link, video[0].links[0]);
  EXPECT_EQ(part.quality, 80);
  const std::vector<StreamCandidate>& audio = part.dash->audio;
  ASSERT_EQ(audio.size(), 5u);
  EXPECT_EQ(audio[0].stream.id, 30280);
  EXPECT_EQ(audio[0].codec, "aac");
  // The CDN gets the site's Referer and the browser, no cookie.
  EXPECT_EQ(part.cdnHeaders, (std::vector<std::string>{"Referer: https://www.bilibili.com/",
                                                       "User-Agent: " + std::string(kBrowserUserAgent)}));
}

TEST(SiteResolver, ADashRequestAnsweredWithoutSoundOrWithAProgressiveMp4) {
  const FixtureSite site;
  StreamPreferences preferences;
  preferences.qualityCeiling = 64;
  preferences.codecs = {VideoCodec::hevc, VideoCodec::avc, VideoCodec::av1};
  SiteResolver resolver = dashResolverFor(site, preferences);
  const ResolvedPart silent = resolved(resolver.resolvePart("BV1L9Uoa9EUx", 1));
  ASSERT_TRUE(silent.dash);
  EXPECT_TRUE(silent.dash->audio.empty());
  // Ceiling 64 and HEVC first make 64/hevc the first video of the silent answer.
  EXPECT_EQ(silent.dash->video[0].stream.id, 64);
  EXPECT_EQ(silent.dash->video[0].codec, "hevc");

  // An old video answers durl whatever is asked: today's progressive part.
  const ResolvedPart old = resolved(resolver.resolvePart(kProblems, 10));
  // With no dash member the part is handled as a progressive one, and its dead link is taken as
  // given.
  EXPECT_FALSE(old.dash);
  EXPECT_TRUE(old.link.starts_with(site.base() + "/cdn-dead/7009.mp4?")) << old.link;
  EXPECT_EQ(old.fileName, "P10 主链接失效.mp4");
}

TEST(SiteResolver, TheVideoIsReadAgainOnlyWhenTheAddressTextChanges) {
  const FixtureSite site;
  SiteResolver resolver = resolverFor(site);
  resolved(resolver.resolvePart(kTwelveParts, 1));
  resolved(resolver.resolvePart(kTwelveParts, 2));
  const PartResolution single = resolver.resolvePart("av2", 1);
  EXPECT_EQ(resolved(single).fileName, "单个视频：演示＜1＞.mp4");
  EXPECT_EQ(single.partCount, 1);
  resolved(resolver.resolvePart("https://www.bilibili.com/video/BV17x411w7KC", 3));
  // There are three view requests: one for parts 1 and 2 of the same text, one for av2, and one
  // more for a different text that names the first video again.
  EXPECT_EQ(site.requestsFor("/x/web-interface/view").size(), 3u);
  EXPECT_EQ(site.requestsFor("/x/web-interface/nav").size(), 1u);
}

TEST(SiteResolver, APartPastTheEndStopsTheBatchBeforeAnyStreamRequest) {
  const FixtureSite site;
  SiteResolver resolver = resolverFor(site);
  const PartResolution resolution = resolver.resolvePart("BV1xx411c7mD", 5);
  EXPECT_EQ(resolution.partCount, 1);
  // The cause carries the part count 1 as its number.
  EXPECT_EQ(failed(resolution).cause, (SiteFailure{Refusal::pastEnd, 1}));
  EXPECT_TRUE(failed(resolution).stopsBatch);
  EXPECT_TRUE(site.requestsFor("/x/player/wbi/playurl").empty());
}

TEST(SiteResolver, AStaleSignatureGetsAVoucherAndStopsTheBatch) {
  const FixtureSite site({"--stale-keys"});
  SiteResolver resolver = resolverFor(site);
  const PartFailure failure = failed(resolver.resolvePart(kTwelveParts, 1));
  // The cause carries no code here, unlike the riskControl cases that answer -352 or 412.
  EXPECT_EQ(failure.cause, (SiteFailure{Refusal::riskControl}));
  EXPECT_EQ(failure.reason, "站点拒绝了请求（风控），请稍后再试");
  EXPECT_TRUE(failure.stopsBatch);
  // The keys were read again once, and the request signed with them anew.
  EXPECT_EQ(site.requestsFor("/x/web-interface/nav").size(), 2u);
  EXPECT_EQ(site.requestsFor("/x/player/wbi/playurl").size(), 2u);
}

TEST(SiteResolver, KeysThatChangedDuringTheBatchAreReadAgainOnce) {
  const FixtureSite site({"--rotate-keys"});
  SiteResolver resolver = resolverFor(site);
  for (int part = 1; part <= 3; ++part) resolved(resolver.resolvePart(kTwelveParts, part));
  // Three parts make four stream requests: one request is refused once and signed again after the
  // second nav request, and the cookies are not fetched again.
  EXPECT_EQ(site.requestsFor("/x/web-interface/nav").size(), 2u);
  EXPECT_EQ(site.requestsFor("/x/frontend/finger/spi").size(), 1u);
  EXPECT_EQ(site.requestsFor("/x/player/wbi/playurl").size(), 4u);
}

TEST(SiteResolver, EachStreamAnswerGivesItsReasonAndWhetherTheBatchGoesOn) {
  const FixtureSite site;
  SiteResolver resolver = resolverFor(site);
  const struct {
    int part;
    SiteFailure cause;
    bool stopsBatch;
  } cases[] = {
      {2, {Refusal::dashOnly}, false},          {3, {Refusal::severalPieces, 3}, false},
      {4, {Refusal::httpStatus, 503}, false},   {5, {Refusal::unreadable}, false},
      {6, {Refusal::noSuchVideo, -404}, false}, {7, {Refusal::riskControl, -352}, true},
      {8, {Refusal::riskControl, 412}, true},   {9, {Refusal::riskControl, -412}, true},
  };
  // Parts 2 to 9 of kProblems each meet one answer. Only the risk-control ones end the batch,
  // whether the code is -352, 412 or -412, and every reason is reasonText of the cause.
  for (const auto& c : cases) {
    const PartResolution resolution = resolver.resolvePart(kProblems, c.part);
    EXPECT_EQ(resolution.partCount, 12);
    const PartFailure failure = failed(resolution);
    EXPECT_EQ(failure.cause, c.cause) << c.part;
    EXPECT_EQ(failure.reason, reasonText(c.cause)) << c.part;
    EXPECT_EQ(failure.stopsBatch, c.stopsBatch) << c.part;
  }
  // Part 10 resolves although its primary link is dead, because the resolver does not open the
  // links it returns.
  const ResolvedPart deadPrimary = resolved(resolver.resolvePart(kProblems, 10));
  EXPECT_TRUE(deadPrimary.link.starts_with(site.base() + "/cdn-dead/7009.mp4?")) << deadPrimary.link;
  EXPECT_EQ(deadPrimary.fileName, "P10 主链接失效.mp4");
}

TEST(SiteResolver, VideosThatCannotBeReadStopTheBatch) {
  const FixtureSite site;
  const struct {
    const char* address;
    SiteFailure cause;
  } cases[] = {
      {"BV1ex411J7GE", {Refusal::noSuchVideo, -404}},
      {"BV1GJ411x7h7", {Refusal::uploaderOnly, 62012}},
      {"BV117411r7R1", {Refusal::riskControl, 412}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh resolver, so no video read earlier is reused; the part count stays 0
    // because the video's details never arrived.
    SiteResolver resolver = resolverFor(site);
    const PartResolution resolution = resolver.resolvePart(c.address, 1);
    EXPECT_EQ(resolution.partCount, 0) << c.address;
    EXPECT_EQ(failed(resolution).cause, c.cause) << c.address;
    EXPECT_TRUE(failed(resolution).stopsBatch) << c.address;
  }
}

// A cut answer is no answer, and asking again may help; the video's answer,
// without which the batch would end, is asked for again at once.
TEST(SiteResolver, ACutAnswerIsNoAnswerAndTheVideosIsAskedForAgain) {
  // The view answer is cut twice and the stream answer once, so the third view request gets
  // through.
  const FixtureSite site({"--cut", "/x/web-interface/view", "2", "--cut", "/x/player/wbi/playurl", "1"});
  SiteResolver resolver(
      SiteSettings{siteHostsAt(site.base()), 10, std::chrono::milliseconds(1), StreamKind::progressive});
  const PartFailure cut = failed(resolver.resolvePart(kTwelveParts, 1));
  EXPECT_EQ(cut.cause, (SiteFailure{Refusal::noAnswer}));
  EXPECT_FALSE(cut.stopsBatch);
  EXPECT_TRUE(cut.worthRetrying);
  // One resolvePart makes three view requests: the view is asked for again at once, while the cut
  // stream answer becomes a retryable noAnswer failure that lets the batch go on.
  EXPECT_EQ(site.requestsFor("/x/web-interface/view").size(), 3u);
  // The next call for the same part succeeds, since the cut has been used up.
  EXPECT_EQ(resolved(resolver.resolvePart(kTwelveParts, 1)).fileName, "P01 开始.mp4");
}

TEST(SiteResolver, AnAddressThatNamesNoVideoMakesNoRequest) {
  const FixtureSite site;
  SiteResolver resolver = resolverFor(site);
  // The BV code is one character short of BV1xx411c7mD, so no request is made, not even for
  // cookies.
  const PartResolution resolution = resolver.resolvePart("https://www.bilibili.com/video/BV1xx411c7m", 1);
  EXPECT_EQ(failed(resolution).cause, (SiteFailure{Refusal::namesNoVideo}));
  EXPECT_EQ(failed(resolution).reason, "地址没有指向视频");
  EXPECT_TRUE(failed(resolution).stopsBatch);
  EXPECT_TRUE(site.requests().empty());
}

TEST(SiteResolver, ShortLinksAreFollowedThroughTheirRedirects) {
  const FixtureSite site;
  const struct {
    const char* code;
    const char* fileName;  // "" when the link names no video
    std::size_t linkRequests;
  } cases[] = {
      {"mx00St", "P01 开始.mp4", 2},  // 302 to a relative location, then 301 to a video page
      {"av", "单个视频：演示＜1＞.mp4", 1},
      {"c9", "单个视频：演示＜1＞.mp4", 10},  // ten redirects
      {"c10", "", 10},                  // eleven: too many
      {"home", "", 2},                  // ends on a page that is no video
      {"loop", "", 10},
      {"gone", "", 1},                  // 404
  };
  for (const auto& c : cases) {
    SiteResolver resolver = resolverFor(site);
    const std::size_t before = site.requests().size();
    // Requests are counted from before, since the site's log spans every case.
    const PartResolution resolution = resolver.resolvePart(site.base() + "/s/" + c.code, 1);
    std::size_t linkRequests = 0;
    const std::vector<nlohmann::json> requests = site.requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
      const std::string path = requests[i]["path"];
      // Counts short-link hops and the site's home page; the bool adds as 0 or 1.
      linkRequests += path.starts_with("/s/") || path == "/";
    }
    EXPECT_EQ(linkRequests, c.linkRequests) << c.code;
    if (*c.fileName) {
      EXPECT_EQ(resolved(resolution).fileName, c.fileName) << c.code;
    } else {
      EXPECT_EQ(failed(resolution).cause, (SiteFailure{Refusal::namesNoVideo})) << c.code;
    }
  }
}

TEST(SiteResolver, TheCookieLineGoesToNoOtherHostOfARedirectChain) {
  // The fixture's view answer moves to the same server under another name.
  const FixtureSite site({"--view-elsewhere"});
  SiteResolver resolver = resolverFor(site);
  resolved(resolver.resolvePart(kTwelveParts, 1));
  const std::vector<nlohmann::json> views = site.requestsFor("/x/web-interface/view");
  ASSERT_EQ(views.size(), 2u);
  EXPECT_TRUE(views[0]["headers"].contains("cookie"));
  // The port is taken after the last colon of the base address, so only the host name differs from
  // the first request.
  EXPECT_EQ(views[1]["headers"]["host"], "localhost:" + site.base().substr(site.base().rfind(':') + 1));
  EXPECT_FALSE(views[1]["headers"].contains("cookie"));
}

TEST(SiteResolver, AShortLinkThatLeavesHttpsIsNotFollowed) {
  const FixtureSite site;
  // A test authority, trusted for this scope, signs the scripted HTTPS server's certificate.
  const testing::TestAuthority authority;
  const ScopedTrustedAuthorities trust(authority.authority().string());
  const testing::ScriptedServer secure(authority.certificate(), authority.key());
  // Both scripted short links redirect to the same video page, one over https and one over http.
  for (const std::string scheme : {"https", "http"}) {
    const std::string location = "Location: " + scheme + "://www.bilibili.com/video/BV1xx411c7mD\r\n";
    secure.script("/s/" + scheme, testing::response("302 Found", location, ""));
  }
  SiteResolver upward = resolverFor(site);
  EXPECT_EQ(resolved(upward.resolvePart(secure.url("/s/https"), 1)).fileName, "单个视频：演示＜1＞.mp4");
  SiteResolver downward = resolverFor(site);
  // The step down to http is not followed, and the address counts as naming no video.
  EXPECT_EQ(failed(downward.resolvePart(secure.url("/s/http"), 1)).cause, (SiteFailure{Refusal::namesNoVideo}));
}

TEST(SiteResolver, PartsResolveWithoutCookiesWhenTheFingerApiFails) {
  const FixtureSite site({"--no-finger"});
  SiteResolver resolver = resolverFor(site);
  // The part still resolves, and since no cookies were obtained, none is sent on any request.
  resolved(resolver.resolvePart(kTwelveParts, 1));
  for (const nlohmann::json& request : site.requests()) {
    EXPECT_FALSE(request["headers"].contains("cookie")) << request["path"];
  }
}

TEST(SiteResolver, TheCdnHeadersOpenTheStream) {
  const FixtureSite site;
  SiteResolver resolver = resolverFor(site);
  const ResolvedPart part = resolved(resolver.resolvePart("BV1xx411c7mD", 1));
  // Only the browser header, without the Referer, gets 403.
  HttpRequestArgs bare;
  bare.url = Text(part.link);
  bare.extraHeaders = Text("User-Agent: " + std::string(kBrowserUserAgent));
  httpRequest(bare);
  EXPECT_EQ(bare.statusText, "403 Forbidden");

  HttpRequestArgs ranged;
  ranged.url = Text(part.link);
  // Each header line gets its own line end; the Range line comes last and needs none.
  for (const std::string& line : part.cdnHeaders) ranged.extraHeaders += Text(line + "\r\n");
  ranged.extraHeaders += "Range: bytes=100-199";
  httpRequest(ranged);
  EXPECT_EQ(ranged.statusText, "206 Partial Content");
  ASSERT_EQ(ranged.responseBytes.size(), 100u);
  // The expected first byte, (6000 + 100) % 251 = 76, depends on the offset, so the check fails if
  // the range is served from the wrong place.
  EXPECT_EQ(ranged.responseBytes[0], (6000 + 100) % 251);
}

}  // namespace
}  // namespace pindlewick::site
