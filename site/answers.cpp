/*
 * Turns the site's HTTP replies into typed answers or into the failure that explains their
 * absence. Most public read functions follow one path: openEnvelope checks arrival, status and an
 * integer code, openSuccess also requires that code to be 0, and readData hands the "data" object
 * to a reader in the anonymous namespace. The readers throw json::exception for a missing or
 * mistyped field, which readData turns into an unreadable failure. They return a SiteFailure
 * themselves only where a field is present but says no. The login readers also take cookies from
 * the reply's raw header lines, and readNav accepts one nonzero code as a logged-out answer.
 */
#include "site/answers.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <utility>

#include "site/answer_json.h"
#include "site/wbi.h"

namespace pindlewick::site {
namespace {

// Only 200 carries an answer; 412 is singled out as risk control, and any other status is reported
// as httpStatus with its number.
constexpr int kHttpOk = 200;
constexpr int kHttpRiskControl = 412;
// The code nav answers with for a visitor who is not logged in; readNav reads that answer instead
// of failing on it.
constexpr int kCodeNotLoggedInNav = -101;

}  // namespace

// The static null lets callers chain lookups through a reference that outlives the call.
// nlohmann's find gives end() on a non-object too, so a non-object also yields null.
const json& fieldOrNull(const json& object, const char* name) {
  static const json kNull;
  const auto found = object.find(name);
  return found == object.end() ? kNull : *found;
}

// Every failure keeps the site's code. For example, -352 and -412 both become riskControl, and an
// unlisted code such as 12345 becomes siteCode 12345.
SiteFailure failureOfCode(std::int64_t code) {
  switch (code) {
    case -352:
    case -412: return {Refusal::riskControl, code};
    case -400: return {Refusal::badRequest, code};
    case -401: return {Refusal::notLoggedIn, code};
    case -403: return {Refusal::noPermission, code};
    case -404: return {Refusal::noSuchVideo, code};
    case -799: return {Refusal::tooFrequent, code};
    case 62002: return {Refusal::notVisible, code};
    case 62004: return {Refusal::underReview, code};
    case 62012: return {Refusal::uploaderOnly, code};
    default: return {Refusal::siteCode, code};
  }
}

// The order matters: 412 is tested before the general non-200 case so it counts as risk control.
// Parsing without exceptions turns bad JSON into a discarded value, which is no object and so is
// unreadable. A code written as 0.0 fails is_number_integer and is unreadable too.
SiteAnswer<Envelope> openEnvelope(const SiteReply& reply) {
  if (!reply.answered) return SiteFailure{Refusal::noAnswer};
  if (reply.status == kHttpRiskControl) return SiteFailure{Refusal::riskControl, reply.status};
  if (reply.status != kHttpOk) return SiteFailure{Refusal::httpStatus, reply.status};
  json answer = json::parse(reply.body, nullptr, false);
  if (!answer.is_object() || !answer.contains("code") || !answer["code"].is_number_integer()) {
    return unreadable();
  }
  const auto code = answer["code"].get<std::int64_t>();
  return Envelope{std::move(answer), code};
}

namespace {

// The envelope of an answer whose code must be 0.
SiteAnswer<Envelope> openSuccess(const SiteReply& reply) {
  SiteAnswer<Envelope> opened = openEnvelope(reply);
  // A failure from openEnvelope passes through untouched; only a parsed answer with a nonzero code
  // is mapped through failureOfCode.
  if (const auto* envelope = std::get_if<Envelope>(&opened); envelope && envelope->code != 0) {
    return failureOfCode(envelope->code);
  }
  return opened;
}

// Reads one answer with reader(data); a missing field or one of another type
// makes the answer unreadable.
template <typename Value, typename Reader>
SiteAnswer<Value> readData(SiteAnswer<Envelope> opened, Reader reader) {
  // A failure is returned before the JSON is touched. at("data") throws when there is no data, and
  // every json::exception a reader throws (type_error from wholeNumber included) ends as
  // unreadable.
  if (const auto* failure = std::get_if<SiteFailure>(&opened)) return *failure;
  try {
    return reader(std::get<Envelope>(opened).answer.at("data"));
  } catch (const json::exception&) {
    return unreadable();
  }
}

// page and cid are required whole numbers, and part defaults to empty. If part is present but is
// not a string, value() throws, and readData reports that as unreadable.
VideoPage pageOf(const json& entry) {
  return {wholeNumber<int>(entry.at("page")), wholeNumber<std::int64_t>(entry.at("cid")),
          entry.value("part", std::string())};
}

// Both a non-array and an empty array are unreadable, so a VideoInfo always holds at least one
// page.
SiteAnswer<std::vector<VideoPage>> pagesOf(const json& list) {
  if (!list.is_array()) return unreadable();
  std::vector<VideoPage> pages;
  for (const json& entry : list) pages.push_back(pageOf(entry));
  if (pages.empty()) return unreadable();
  return pages;
}

// An episode names its video's first part; the page number is 1 whatever it says.
CollectionEpisode episodeOf(const json& entry) {
  // The page object and its cid are required. partCount comes from arc.videos, floored at 1: a
  // missing arc, missing videos or a value of 0 all give 1.
  const json& page = entry.at("page");
  CollectionEpisode episode{entry.at("bvid").get<std::string>(), entry.value("title", std::string()),
                            {1, wholeNumber<std::int64_t>(page.at("cid")), page.value("part", std::string())},
                            1};
  if (const auto arc = entry.find("arc"); arc != entry.end() && arc->is_object()) {
    episode.partCount = std::max(1, wholeNumberOr(*arc, "videos", 1));
  }
  return episode;
}

// The episodes of every section are joined in section order into one list; a season without
// sections throws.
Collection collectionOf(const json& season) {
  Collection collection{wholeNumber<std::int64_t>(season.at("id")), season.value("title", std::string()), {}};
  for (const json& section : season.at("sections")) {
    for (const json& entry : section.at("episodes")) collection.episodes.push_back(episodeOf(entry));
  }
  return collection;
}

// A pages failure is returned before anything else is built. A ugc_season that is present and not
// null must yield at least one episode, or the whole video is unreadable. redirect_url defaults to
// empty.
SiteAnswer<VideoInfo> videoOf(const json& data) {
  SiteAnswer<std::vector<VideoPage>> pages = pagesOf(data.at("pages"));
  if (const auto* failure = std::get_if<SiteFailure>(&pages)) return *failure;
  VideoInfo video{data.value("bvid", std::string()), data.value("title", std::string()),
                  std::get<std::vector<VideoPage>>(std::move(pages))};
  if (const auto season = data.find("ugc_season"); season != data.end() && !season->is_null()) {
    video.collection = collectionOf(*season);
    if (video.collection->episodes.empty()) return unreadable();
  }
  video.redirect = data.value("redirect_url", std::string());
  return video;
}

// The total comes from page.total even when archives is null, so an empty page still reports it.
// Each entry needs a non-empty bvid, and a missing pubdate reads as 0.
SiteAnswer<ArchivePage> archivesOf(const json& data) {
  ArchivePage page{{}, wholeNumber<int>(data.at("page").at("total"))};
  const json& archives = data.at("archives");
  if (archives.is_null()) return page;
  for (const json& entry : archives) {
    Archive archive{entry.at("bvid").get<std::string>(), entry.value("title", std::string()),
                    wholeNumberOr<std::int64_t>(entry, "pubdate", 0)};
    if (archive.bvid.empty()) return unreadable();
    page.archives.push_back(std::move(archive));
  }
  return page;
}

SiteAnswer<std::string> seriesNameOf(const json& data) { return data.at("meta").at("name").get<std::string>(); }

// Each key is taken from its image address by wbiKeyOfUrl. Together they must be at least 64
// characters: keys of 32 and 31 give 63 and are unreadable.
SiteAnswer<WbiKeys> keysOf(const json& data) {
  const json& images = data.at("wbi_img");
  WbiKeys keys{wbiKeyOfUrl(images.at("img_url").get<std::string>()),
               wbiKeyOfUrl(images.at("sub_url").get<std::string>())};
  if (keys.imgKey.size() + keys.subKey.size() < 64) return unreadable();
  return keys;
}

// For a visitor the default LoginState is returned and uname is never read. VIP holds only when
// vipStatus is exactly 1, and a missing vipStatus counts as 0.
LoginState loginOf(const json& data) {
  if (!data.at("isLogin").get<bool>()) return {};
  return {true, data.at("uname").get<std::string>(), wholeNumberOr(data, "vipStatus", 0) == 1};
}

// Both the address to encode and the key used to poll must be non-empty.
SiteAnswer<QrCode> qrCodeOf(const json& data) {
  QrCode code{data.at("url").get<std::string>(), data.at("qrcode_key").get<std::string>()};
  if (code.url.empty() || code.key.empty()) return unreadable();
  return code;
}

// These are codes inside data of a poll answer, not envelope codes; the envelope code has already
// been checked to be 0 by openSuccess.
constexpr int kQrWaiting = 86101;
constexpr int kQrScanned = 86090;
constexpr int kQrExpired = 86038;
constexpr int kQrConfirmed = 0;

// What the login hands over; the site sets other cookies beside them.
constexpr std::string_view kLoginCookies[] = {"SESSDATA", "bili_jct", "DedeUserID", "DedeUserID__ckMd5", "sid"};

// Only spaces and tabs are stripped; other whitespace stays part of the text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A length mismatch gives false. The unsigned char parameters keep tolower defined for bytes above
// 127.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// "name=value" with a name and an "=", else nothing.
std::optional<Cookie> cookieOfPair(std::string_view pair) {
  // Only the first "=" splits the pair, so " SESSDATA = x=y" gives the name SESSDATA and the value
  // "x=y". "=v" has no name and gives nothing, while "a=" is kept with an empty value.
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view name = trimmed(pair.substr(0, equals));
  if (name.empty()) return std::nullopt;
  return Cookie{std::string(name), std::string(trimmed(pair.substr(equals + 1)))};
}

std::optional<Cookie> cookieSetByLine(std::string_view line) {
  const std::size_t colon = line.find(':');
  // Only the header name is compared, ignoring case; the value's attributes after the first ";",
  // such as Path, are dropped.
  if (colon == std::string_view::npos || !equalIgnoringCase(line.substr(0, colon), "Set-Cookie")) {
    return std::nullopt;
  }
  const std::string_view value = line.substr(colon + 1);
  return cookieOfPair(value.substr(0, value.find(';')));
}

// The cookies in the query of the address the site names after a login.
std::vector<Cookie> cookiesOfQuery(std::string_view url) {
  // The fragment is cut off and each "&" piece is read as it stands, without percent-decoding.
  // With "a=1&b=2" the pieces are "a=1" and "b=2", after which start becomes 8 and the loop ends.
  // The "<=" means an empty query is read once as an empty piece, which yields nothing.
  std::vector<Cookie> cookies;
  const std::size_t question = url.find('?');
  if (question == std::string_view::npos) return cookies;
  std::string_view query = url.substr(question + 1);
  query = query.substr(0, query.find('#'));
  for (std::size_t start = 0; start <= query.size();) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    if (std::optional<Cookie> cookie = cookieOfPair(query.substr(start, end - start))) {
      cookies.push_back(*std::move(cookie));
    }
    start = end + 1;
  }
  return cookies;
}

// The login's cookies in their order, each from the first list that has it
// with a value.
Credentials loginCookiesOf(const std::vector<std::vector<Cookie>>& sources) {
  // The output follows the order of kLoginCookies, and an earlier source wins. A cookie with an
  // empty value is skipped so that a later source can supply it, and a name found in no source is
  // simply left out.
  Credentials credentials;
  for (const std::string_view name : kLoginCookies) {
    for (const std::vector<Cookie>& source : sources) {
      const auto found = std::ranges::find_if(
          source, [&](const Cookie& cookie) { return cookie.name == name && !cookie.value.empty(); });
      if (found != source.end()) {
        credentials.cookies.push_back(*found);
        break;
      }
    }
  }
  return credentials;
}

// Any code outside the four known ones is unreadable. On confirmation the refresh_token must be a
// string, and the answer is unreadable unless cookieValue finds both SESSDATA and bili_jct.
SiteAnswer<QrPoll> qrPollOf(const json& data, std::string_view headers) {
  switch (wholeNumber<int>(data.at("code"))) {
    case kQrWaiting: return QrPoll{QrState::waiting, {}};
    case kQrScanned: return QrPoll{QrState::scanned, {}};
    case kQrExpired: return QrPoll{QrState::expired, {}};
    case kQrConfirmed: break;
    default: return unreadable();
  }
  // The cookies are set for the site's domain, which a cookie engine drops
  // on any other host: read them off the lines, the address's query as the
  // site's own second copy.
  Credentials credentials =
      loginCookiesOf({cookiesSetBy(headers), cookiesOfQuery(data.at("url").get<std::string>())});
  credentials.refreshToken = data.at("refresh_token").get<std::string>();
  if (!cookieValue(credentials, "SESSDATA") || !cookieValue(credentials, "bili_jct")) return unreadable();
  return QrPoll{QrState::confirmed, std::move(credentials)};
}

// refresh must be a real bool and timestamp a whole number; anything else throws and reads as
// unreadable.
SiteAnswer<CookieInfo> cookieInfoOf(const json& data) {
  return CookieInfo{data.at("refresh").get<bool>(), wholeNumber<std::int64_t>(data.at("timestamp"))};
}

// Unlike a QR login, a renewal takes cookies only from the header lines, and an empty refresh
// token is refused.
SiteAnswer<Credentials> renewedLoginOf(const json& data, std::string_view headers) {
  Credentials credentials = loginCookiesOf({cookiesSetBy(headers)});
  credentials.refreshToken = data.at("refresh_token").get<std::string>();
  if (!cookieValue(credentials, "SESSDATA") || !cookieValue(credentials, "bili_jct") ||
      credentials.refreshToken.empty()) {
    return unreadable();
  }
  return credentials;
}

// Both fields must be strings; their content is passed on unchecked.
SiteAnswer<DeviceCookies> cookiesOf(const json& data) {
  return DeviceCookies{data.at("b_3").get<std::string>(), data.at("b_4").get<std::string>()};
}

// Quality and format come from the enclosing data, not from the piece. A missing size reads as 0,
// and backup_url is taken only when it is an array.
StreamLinks streamOf(const json& entry, const json& data) {
  StreamLinks stream{entry.at("url").get<std::string>(), {}, wholeNumberOr<std::int64_t>(entry, "size", 0),
                     wholeNumberOr(data, "quality", 0), data.value("format", std::string())};
  if (const auto backups = entry.find("backup_url"); backups != entry.end() && backups->is_array()) {
    stream.backupUrls = backups->get<std::vector<std::string>>();
  }
  return stream;
}

// The site's sign of a refused signature or sender, whatever the code.
bool holdsVoucher(const json& data) { return data.is_object() && data.contains("v_voucher"); }

// The voucher is checked first, whatever else the data holds. An empty or null durl is dashOnly
// when dash exists and noStream otherwise. More than one piece fails with their count, so three
// pieces give severalPieces with 3.
SiteAnswer<StreamLinks> streamLinksOf(const json& data) {
  if (holdsVoucher(data)) return SiteFailure{Refusal::riskControl};
  const auto durl = data.find("durl");
  if (durl == data.end() || durl->empty()) {
    return SiteFailure{data.contains("dash") ? Refusal::dashOnly : Refusal::noStream};
  }
  if (durl->size() > 1) return SiteFailure{Refusal::severalPieces, static_cast<std::int64_t>(durl->size())};
  StreamLinks stream = streamOf(durl->at(0), data);
  if (stream.url.empty()) return SiteFailure{Refusal::noStream};
  return stream;
}

// A field under either of the names the site uses for it; end() when neither.
json::const_iterator eitherSpelling(const json& entry, const char* camel, const char* snake) {
  // When both spellings are present the camel-case one wins.
  const auto found = entry.find(camel);
  return found != entry.end() ? found : entry.find(snake);
}

std::string textOr(const json& entry, const char* camel, const char* snake) {
  const auto found = eitherSpelling(entry, camel, snake);
  // A null or missing field gives empty text; a present non-string throws.
  return found == entry.end() || found->is_null() ? std::string() : found->get<std::string>();
}

// An id and a link are needed; the rest is shown or used where given.
DashStream dashStreamOf(const json& entry) {
  // Only id and a non-empty baseUrl are required. The other_error thrown for a missing link is a
  // json::exception, so readData reports it as unreadable. The frame rate is kept as text.
  DashStream stream;
  stream.id = wholeNumber<int>(entry.at("id"));
  stream.codecId = wholeNumberOr(entry, "codecid", 0);
  stream.codecs = entry.value("codecs", std::string());
  stream.width = wholeNumberOr(entry, "width", 0);
  stream.height = wholeNumberOr(entry, "height", 0);
  stream.frameRate = textOr(entry, "frameRate", "frame_rate");
  stream.bandwidth = wholeNumberOr<std::int64_t>(entry, "bandwidth", 0);
  stream.baseUrl = textOr(entry, "baseUrl", "base_url");
  if (stream.baseUrl.empty()) throw json::other_error::create(501, "a stream without a link", &entry);
  if (const auto backups = eitherSpelling(entry, "backupUrl", "backup_url");
      backups != entry.end() && !backups->is_null()) {
    stream.backupUrls = backups->get<std::vector<std::string>>();
  }
  stream.size = wholeNumberOr<std::int64_t>(entry, "size", 0);
  if (const auto segments = eitherSpelling(entry, "SegmentBase", "segment_base");
      segments != entry.end() && segments->is_object()) {
    stream.initialization = textOr(*segments, "Initialization", "initialization");
    stream.indexRange = textOr(*segments, "indexRange", "index_range");
  }
  return stream;
}

// An array of streams, or null for none.
std::vector<DashStream> dashStreamsOf(const json& list) {
  std::vector<DashStream> streams;
  // A null list means no streams; any other non-array throws.
  if (list.is_null()) return streams;
  if (!list.is_array()) throw json::type_error::create(302, "streams are no array", &list);
  for (const json& entry : list) streams.push_back(dashStreamOf(entry));
  return streams;
}

SiteAnswer<PlayStreams> dashOf(const json& dash) {
  // video must be present, while audio may be absent or null. Streams with no video at all give
  // noStream.
  DashStreams streams{dashStreamsOf(dash.at("video")), dashStreamsOf(fieldOrNull(dash, "audio")), {}, {}};
  if (streams.video.empty()) return SiteFailure{Refusal::noStream};
  if (const json& dolby = fieldOrNull(dash, "dolby"); dolby.is_object()) {
    streams.dolby = dashStreamsOf(fieldOrNull(dolby, "audio"));
  }
  // Hi-Res is one stream, not a list.
  if (const json& flac = fieldOrNull(dash, "flac"); flac.is_object() && fieldOrNull(flac, "audio").is_object()) {
    streams.hiRes = dashStreamOf(flac.at("audio"));
  }
  return streams;
}

}  // namespace

// An answer may carry durl whatever was asked: which one is there decides.
SiteAnswer<PlayStreams> playStreamsOf(const json& data) {
  // A dash object is preferred over durl. When dash is present but is no object, streamLinksOf may
  // still answer dashOnly for an empty durl.
  if (holdsVoucher(data)) return SiteFailure{Refusal::riskControl};
  if (const auto dash = data.find("dash"); dash != data.end() && dash->is_object()) return dashOf(*dash);
  SiteAnswer<StreamLinks> progressive = streamLinksOf(data);
  if (const auto* failure = std::get_if<SiteFailure>(&progressive)) return *failure;
  return std::get<StreamLinks>(std::move(progressive));
}

// Each of these wraps one reader in openSuccess and readData, so a nonzero code, a missing data
// object or a mistyped field never reaches the caller as a value.
SiteAnswer<VideoInfo> readView(const SiteReply& reply) {
  return readData<VideoInfo>(openSuccess(reply), videoOf);
}

SiteAnswer<std::vector<VideoPage>> readPageList(const SiteReply& reply) {
  return readData<std::vector<VideoPage>>(openSuccess(reply), pagesOf);
}

SiteAnswer<ArchivePage> readArchives(const SiteReply& reply) {
  return readData<ArchivePage>(openSuccess(reply), archivesOf);
}

SiteAnswer<std::string> readSeriesName(const SiteReply& reply) {
  return readData<std::string>(openSuccess(reply), seriesNameOf);
}

// -101 passes through here so that the WBI keys can still be read for a visitor. loggedOut is
// computed before opened is moved into readData, and its login state is then the default one.
SiteAnswer<NavAnswer> readNav(const SiteReply& reply) {
  SiteAnswer<Envelope> opened = openEnvelope(reply);
  if (const auto* envelope = std::get_if<Envelope>(&opened);
      envelope && envelope->code != 0 && envelope->code != kCodeNotLoggedInNav) {
    return failureOfCode(envelope->code);
  }
  const bool loggedOut = std::holds_alternative<Envelope>(opened) && std::get<Envelope>(opened).code != 0;
  return readData<NavAnswer>(std::move(opened), [&](const json& data) -> SiteAnswer<NavAnswer> {
    SiteAnswer<WbiKeys> keys = keysOf(data);
    if (const auto* failure = std::get_if<SiteFailure>(&keys)) return *failure;
    return NavAnswer{std::get<WbiKeys>(keys), loggedOut ? LoginState{} : loginOf(data)};
  });
}

SiteAnswer<QrCode> readQrCode(const SiteReply& reply) {
  return readData<QrCode>(openSuccess(reply), qrCodeOf);
}

SiteAnswer<QrPoll> readQrPoll(const SiteReply& reply) {
  // The lambda captures reply so the poll reader can see the raw headers alongside data.
  return readData<QrPoll>(openSuccess(reply), [&](const json& data) { return qrPollOf(data, reply.headers); });
}

SiteAnswer<CookieInfo> readCookieInfo(const SiteReply& reply) {
  return readData<CookieInfo>(openSuccess(reply), cookieInfoOf);
}

SiteAnswer<Credentials> readRefresh(const SiteReply& reply) {
  return readData<Credentials>(openSuccess(reply),
                               [&](const json& data) { return renewedLoginOf(data, reply.headers); });
}

// Only the code is checked; success is reported as nullopt and no data is read.
std::optional<SiteFailure> readLogout(const SiteReply& reply) {
  const SiteAnswer<Envelope> opened = openSuccess(reply);
  if (const auto* failure = std::get_if<SiteFailure>(&opened)) return *failure;
  return std::nullopt;
}

// Lines are split on CRLF, and start jumps past both characters. A last line without CRLF is still
// read, because end is clamped to the size.
std::vector<Cookie> cookiesSetBy(std::string_view headers) {
  std::vector<Cookie> cookies;
  for (std::size_t start = 0; start < headers.size();) {
    const std::size_t end = std::min(headers.find("\r\n", start), headers.size());
    if (std::optional<Cookie> cookie = cookieSetByLine(headers.substr(start, end - start))) {
      cookies.push_back(*std::move(cookie));
    }
    start = end + 2;
  }
  return cookies;
}

SiteAnswer<DeviceCookies> readFinger(const SiteReply& reply) {
  return readData<DeviceCookies>(openSuccess(reply), cookiesOf);
}

SiteAnswer<StreamLinks> readPlayurl(const SiteReply& reply) {
  return readData<StreamLinks>(openSuccess(reply), streamLinksOf);
}

SiteAnswer<PlayStreams> readPlayStreams(const SiteReply& reply) {
  return readData<PlayStreams>(openSuccess(reply), playStreamsOf);
}

// openEnvelope is used rather than openSuccess, so a voucher is found under any code. A reply that
// cannot be opened, or has no data, gives false.
bool carriesVoucher(const SiteReply& reply) {
  const SiteAnswer<Envelope> opened = openEnvelope(reply);
  const auto* envelope = std::get_if<Envelope>(&opened);
  return envelope && envelope->answer.contains("data") && holdsVoucher(envelope->answer.at("data"));
}

}  // namespace pindlewick::site
