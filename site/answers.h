// The site's API answers read into plain values, or the failure they are.
//
// Every answer is JSON {"code": int, "message": string, "data": …}; an HTTP
// status other than 200 fails before the JSON is looked at, and the code is
// checked before the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "site/credentials.h"
#include "site/reasons.h"

namespace pindlewick::site {

// One HTTP answer as it arrived.
struct SiteReply {
  bool answered = false;  // false: no whole HTTP answer (none at all, or one cut short)
  int status = 0;
  std::string body;
  bool worthRetrying = false;  // the exchange failed for a passing reason (isWorthRetrying)
  std::string headers = {};  // the raw header block, status line first; it may set cookies
};

template <typename Value>
using SiteAnswer = std::variant<Value, SiteFailure>;

struct VideoPage {
  int page = 0;  // from 1
  std::int64_t cid = 0;
  std::string title;  // the part's own title
};

// One episode of a collection: a whole video. The view answer names its
// first part; partCount tells whether it has others, to be asked for.
struct CollectionEpisode {
  std::string bvid;
  std::string title;  // the video's
  VideoPage firstPage;
  int partCount = 1;
};

// A collection (合集) as a member's view answer carries it: every section's
// episodes, in order.
struct Collection {
  std::int64_t id = 0;
  std::string title;
  std::vector<CollectionEpisode> episodes;
};

struct VideoInfo {
  std::string bvid;
  std::string title;
  std::vector<VideoPage> pages;
  std::optional<Collection> collection = std::nullopt;  // the one it belongs to
  // A bangumi episode's video: the episode's page, which the video stands
  // for ("" for an ordinary video).
  std::string redirect{};
};

// One video of a list page of an uploader's (a collection's or a series').
struct Archive {
  std::string bvid;
  std::string title;
  std::int64_t published = 0;  // unix seconds, 0 when not given
};

// One page of such a list, and how many videos the whole list has.
struct ArchivePage {
  std::vector<Archive> archives;
  int total = 0;
};

// The two daily keys of the request signature.
struct WbiKeys {
  std::string imgKey;
  std::string subKey;
};

// Who the site takes the sender for.
struct LoginState {
  bool loggedIn = false;
  std::string name;  // the account's name, "" when not logged in
  bool vip = false;  // a membership (大会员) that is current
};

// The nav answer: the signature keys, and the login state of its cookies.
struct NavAnswer {
  WbiKeys keys;
  LoginState login;
};

// A QR code to log in with: the text to draw and the key to poll it by.
struct QrCode {
  std::string url;
  std::string key;
};

enum class QrState { waiting, scanned, expired, confirmed };

// One poll of a QR code; on confirmed, the login it gives.
struct QrPoll {
  QrState state = QrState::waiting;
  Credentials credentials;
};

// The cookies that make the requests look like a returning browser's.
struct DeviceCookies {
  std::string buvid3;
  std::string buvid4;
};

// One progressive MP4 stream.
struct StreamLinks {
  std::string url;
  std::vector<std::string> backupUrls;  // in the order given
  std::int64_t size = 0;                // 0 when not given
  int quality = 0;
  std::string format;
};

// One DASH stream of a play answer, in video[], audio[], dolby.audio[] or
// flac.audio; fields the answer leaves out are 0 or "".
struct DashStream {
  int id = 0;       // the quality number of a video, the audio id of a sound
  int codecId = 0;  // video: 7 AVC, 12 HEVC, 13 AV1
  std::string codecs;  // as in RFC 6381: "avc1.640032", "mp4a.40.2", "ec-3", "fLaC"
  int width = 0;
  int height = 0;
  std::string frameRate;  // as the site writes it: "29.412"
  std::int64_t bandwidth = 0;  // bits per second
  std::string baseUrl;
  std::vector<std::string> backupUrls;  // in the order given
  std::int64_t size = 0;  // bytes; the site seldom gives it
  std::string initialization;  // inclusive byte range of ftyp and moov: "0-1159"
  std::string indexRange;      // of the sidx

  bool operator==(const DashStream&) const = default;
};

// Every stream of a DASH answer: audio empty for a silent video.
struct DashStreams {
  std::vector<DashStream> video;  // never empty
  std::vector<DashStream> audio;  // AAC
  std::vector<DashStream> dolby;
  std::optional<DashStream> hiRes;  // the lossless one, FLAC
};

// What a play answer offers: the progressive MP4 (durl) or the DASH streams.
using PlayStreams = std::variant<StreamLinks, DashStreams>;

// /x/web-interface/view: the title and every part (cid and page required),
// and data.ugc_season when the video is in a collection: its id, title and
// its sections' episodes in order (bvid, title, page.cid, page.part;
// arc.videos as the number of parts, 1 when missing).
SiteAnswer<VideoInfo> readView(const SiteReply& reply);
// /x/player/pagelist: data is the array of parts, as the view's pages.
SiteAnswer<std::vector<VideoPage>> readPageList(const SiteReply& reply);
// /x/polymer/web-space/seasons_archives_list and /x/series/archives:
// data.archives[] (bvid required; an empty list is null or []) and
// data.page.total.
SiteAnswer<ArchivePage> readArchives(const SiteReply& reply);
// /x/series/series: the series' name, data.meta.name.
SiteAnswer<std::string> readSeriesName(const SiteReply& reply);
// /x/web-interface/nav: the keys from data.wbi_img, also under code -101
// (not logged in); together they must hold at least 64 characters. Logged
// in: code 0, data.isLogin true and data.uname; data.vipStatus 1 for a
// membership.
SiteAnswer<NavAnswer> readNav(const SiteReply& reply);
// /x/passport-login/web/qrcode/generate: data.url and data.qrcode_key.
SiteAnswer<QrCode> readQrCode(const SiteReply& reply);
// /x/passport-login/web/qrcode/poll: the state is data.code (86101, 86090,
// 86038, 0). Confirmed: the login cookies from the answer's Set-Cookie lines,
// any of them missing there from the query of data.url, and
// data.refresh_token; without SESSDATA and bili_jct the answer is unreadable.
SiteAnswer<QrPoll> readQrPoll(const SiteReply& reply);
// /x/passport-login/web/cookie/info: whether the login's cookies are due for
// renewal, and the site's time in milliseconds for the correspond path.
struct CookieInfo {
  bool refreshDue = false;
  std::int64_t timestampMs = 0;
};
SiteAnswer<CookieInfo> readCookieInfo(const SiteReply& reply);
// /x/passport-login/web/cookie/refresh: the renewed login, its cookies from
// the Set-Cookie lines and data.refresh_token; without SESSDATA, bili_jct or
// the token the answer is unreadable.
SiteAnswer<Credentials> readRefresh(const SiteReply& reply);
// /login/exit/v2: nothing when the site confirmed (code 0); a login already
// dead gets the HTML login page, which is unreadable.
std::optional<SiteFailure> readLogout(const SiteReply& reply);
// The cookies the Set-Cookie lines of a raw header block set, each name and
// value as sent (the attributes after the first ";" dropped), in order.
std::vector<Cookie> cookiesSetBy(std::string_view headers);
// /x/frontend/finger/spi: data.b_3 and data.b_4.
SiteAnswer<DeviceCookies> readFinger(const SiteReply& reply);
// /x/player/wbi/playurl: exactly one durl entry; a v_voucher is risk control.
SiteAnswer<StreamLinks> readPlayurl(const SiteReply& reply);
// Whether the answer's data holds a v_voucher, whatever its code: the site
// refused the request's signature (its keys may have changed) or its sender.
// /x/player/wbi/playurl asked for DASH: the DASH streams, or the progressive
// MP4 when the site answers with that instead, as it does for old videos.
SiteAnswer<PlayStreams> readPlayStreams(const SiteReply& reply);
bool carriesVoucher(const SiteReply& reply);

}  // namespace pindlewick::site
