/*
 * Reads what a user typed or pasted and tells what it names. The trimmed text is first tried as a
 * bare video ID or bangumi ID. Otherwise the first web address in it is found and split into host
 * and path. The site's video, bangumi and space pages are decoded into what they name, and any
 * other address is returned to be followed. A small URI-reference parser serves the space pages
 * and the public helpers that resolve a redirect's Location, take a URL's host, and tell whether a
 * redirect leaves https.
 */
#include "site/address.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>

#include "site/bvid.h"

namespace pindlewick::site {
namespace {

constexpr std::array<std::string_view, 3> kSiteHosts = {"bilibili.com", "www.bilibili.com",
                                                        "m.bilibili.com"};
constexpr std::string_view kVideoPath = "/video/";
constexpr std::string_view kSpaceHost = "space.bilibili.com";
constexpr std::string_view kBangumiPlayPath = "/bangumi/play/";
constexpr std::string_view kBangumiMediaPath = "/bangumi/media/";

// Each byte goes through std::tolower as an unsigned char.
std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  // Only the text is lowered, so prefix must already be in lowercase.
  return text.size() >= prefix.size() && lowerAscii(text.substr(0, prefix.size())) == prefix;
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  // A text of blanks only gives an empty view.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A decimal number above 0 that fits 64 bits, digits only.
std::optional<std::int64_t> idNumber(std::string_view digits) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Leading zeros pass ("007" is 7); an empty text, a sign, any trailing character, 0 and a value
  // past 64 bits give nullopt.
  if (digits.empty() || digits[0] == '+' || digits[0] == '-' || error != std::errc() ||
      end != digits.data() + digits.size() || number <= 0) {
    return std::nullopt;
  }
  return number;
}

// A prefix in either case ("av", "ep") and the decimal number after it.
std::optional<std::int64_t> numberAfter(std::string_view text, std::string_view prefix) {
  if (!startsWithIgnoringCase(text, prefix)) return std::nullopt;
  // "AV170001" with prefix "av" gives 170001; "av" alone and "av12x" give nullopt.
  return idNumber(text.substr(prefix.size()));
}

std::optional<std::string> bvidOfId(std::string_view id) {
  // An ID that aidOfBvid accepts is returned as typed; otherwise only "av" followed by a number is
  // converted through bvidOfAid.
  if (aidOfBvid(id)) return std::string(id);
  const std::optional<std::int64_t> aid = numberAfter(id, "av");
  if (!aid) return std::nullopt;
  return bvidOfAid(*aid);
}

// "ep…", "ss…" or "md…" in either case.
std::optional<NamesBangumi> bangumiOfId(std::string_view id) {
  // The prefixes are tried in turn; the whole ID must be a prefix and a number, so "ep12x" names
  // nothing.
  for (const auto& [prefix, key] : {std::pair{"ep", BangumiKey::episode}, std::pair{"ss", BangumiKey::season},
                                    std::pair{"md", BangumiKey::media}}) {
    if (const std::optional<std::int64_t> number = numberAfter(id, prefix)) return NamesBangumi{key, *number};
  }
  return std::nullopt;
}

// The text after "http://" or "https://" in either case, or nullopt.
std::optional<std::string_view> afterWebScheme(std::string_view address) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (startsWithIgnoringCase(address, scheme)) return address.substr(scheme.size());
  }
  return std::nullopt;
}

// The path's segment after prefix, up to a "/", a query or a fragment.
std::string_view segmentAfter(std::string_view path, std::string_view prefix) {
  // The path must start with prefix, as every caller checks first: "/video/BV1xx/?p=2" after
  // "/video/" gives "BV1xx".
  const std::string_view rest = path.substr(prefix.size());
  return rest.substr(0, rest.find_first_of("/?#"));
}

AddressReading readVideoPage(std::string_view path) {
  const std::optional<std::string> bvid = bvidOfId(segmentAfter(path, kVideoPath));
  if (!bvid) return NamesNoVideo{};
  return NamesVideo{*bvid};
}

// A play page names an episode or a season, a media page a media entry.
AddressReading readBangumiPage(std::string_view path) {
  const bool play = path.starts_with(kBangumiPlayPath);
  const std::optional<NamesBangumi> bangumi =
      bangumiOfId(segmentAfter(path, play ? kBangumiPlayPath : kBangumiMediaPath));
  // A play page must name an episode or a season, and a media page a media entry:
  // "/bangumi/play/md1" and "/bangumi/media/ep1" both give NamesNoVideo.
  if (!bangumi || play == (bangumi->key == BangumiKey::media)) return NamesNoVideo{};
  return *bangumi;
}

// Hosts of the site that a text names without a scheme: the short links'
// and the site's own.
constexpr std::array<std::string_view, 5> kHostsWithoutScheme = {
    "b23.tv/", "bilibili.com/", "www.bilibili.com/", "m.bilibili.com/", "space.bilibili.com/"};

bool isAsciiAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// A web address ends at a blank, a control or any character outside ASCII
// (the punctuation of the text around it, "【", "。").
std::size_t addressEnd(std::string_view text, std::size_t start) {
  const auto end = std::find_if(text.begin() + start, text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x7F up cover DEL and every byte of a UTF-8 sequence, so the address stops at the
    // first non-ASCII character.
    return byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>';
  });
  return static_cast<std::size_t>(end - text.begin());
}

// The first http(s) address in the text, or the first address of one of the
// site's hosts written without a scheme ("b23.tv/abc"), with https put in
// front.
std::optional<std::string> firstWebAddress(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::string_view rest = text.substr(at);
    if (afterWebScheme(rest)) return std::string(text.substr(at, addressEnd(text, at) - at));
    // Not within a word, a host name or another address ("ftp://bilibili.com/").
    const bool wordStart =
        at == 0 || (!isAsciiAlnum(text[at - 1]) && std::string_view(".-/:@").find(text[at - 1]) == std::string_view::npos);
    const bool siteHost = std::any_of(kHostsWithoutScheme.begin(), kHostsWithoutScheme.end(),
                                      [&](std::string_view host) { return startsWithIgnoringCase(rest, host); });
    if (wordStart && siteHost) return "https://" + std::string(text.substr(at, addressEnd(text, at) - at));
  }
  return std::nullopt;
}

// The parts of a URI reference; an absent part differs from an empty one.
struct Reference {
  std::optional<std::string> scheme;
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool isSchemeCharacter(char c) { return isAsciiAlnum(c) || c == '+' || c == '-' || c == '.'; }

Reference referenceOf(std::string_view text) {
  Reference reference;
  const std::size_t colon = text.find_first_of(":/?#");
  if (colon != std::string_view::npos && colon > 0 && text[colon] == ':' &&
      std::isalpha(static_cast<unsigned char>(text[0])) &&
      std::all_of(text.begin(), text.begin() + colon, isSchemeCharacter)) {
    reference.scheme = std::string(text.substr(0, colon));
    text.remove_prefix(colon + 1);
  }
  if (text.starts_with("//")) {
    const std::size_t end = std::min(text.find_first_of("/?#", 2), text.size());
    reference.authority = std::string(text.substr(2, end - 2));
    text.remove_prefix(end);
  }
  const std::size_t pathEnd = std::min(text.find_first_of("?#"), text.size());
  reference.path = std::string(text.substr(0, pathEnd));
  text.remove_prefix(pathEnd);
  if (text.starts_with('?')) {
    const std::size_t end = std::min(text.find('#'), text.size());
    reference.query = std::string(text.substr(1, end - 1));
    text.remove_prefix(end);
  }
  if (text.starts_with('#')) reference.fragment = std::string(text.substr(1));
  return reference;
}

// The path with its "." and ".." segments resolved, as RFC 3986 removes them.
std::string withoutDotSegments(std::string_view input) {
  std::string output;
  // Erases from the last '/' to the end; when the output has no '/', it erases nothing.
  const auto dropLastSegment = [&output] { output.erase(std::min(output.rfind('/'), output.size())); };
  // "/a/b/../c/./d" gives "/a/c/d": "/a" and "/b" are copied, "/../" drops "/b", "/c" is copied,
  // and "/./d" becomes "/d", which is copied.
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./") || input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.remove_prefix(3);
      dropLastSegment();
    } else if (input == "/..") {
      input = "/";
      dropLastSegment();
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // The search starts past the first character, so a copied segment keeps its leading '/'.
      const std::size_t end = std::min(input.find('/', 1), input.size());
      output += input.substr(0, end);
      input.remove_prefix(end);
    }
  }
  return output;
}

// A relative path put in place of the base path's last segment.
std::string merged(const Reference& base, std::string_view path) {
  // A base path "/a/b/c" with "d" gives "/a/b/d"; a base with a host and no path gives "/d".
  if (base.authority && base.path.empty()) return "/" + std::string(path);
  const std::size_t folderEnd = base.path.rfind('/');
  return (folderEnd == std::string::npos ? std::string() : base.path.substr(0, folderEnd + 1)) + std::string(path);
}

std::string textOf(const Reference& reference) {
  std::string text;
  if (reference.scheme) text += *reference.scheme + ":";
  if (reference.authority) text += "//" + *reference.authority;
  // An empty path after a host is "/", and HTTP asks for that.
  text += reference.authority && reference.path.empty() ? "/" : reference.path;
  if (reference.query) text += "?" + *reference.query;
  if (reference.fragment) text += "#" + *reference.fragment;
  return text;
}

// The value of a query's parameter, as written; nullopt when it has none.
std::optional<std::string_view> parameterOf(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    // The name must be followed by '=', so "sid" does not match "sidx=1"; the first matching pair
    // wins, and its value is not percent-decoded.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  return std::nullopt;
}

// "/MID/channel/collectiondetail?sid=ID", "/MID/channel/seriesdetail?sid=ID",
// "/MID/lists/ID?type=season|series"; any other page of a space is followed.
AddressReading readSpacePage(const std::string& address) {
  const Reference reference = referenceOf(address);
  const std::string query = reference.query.value_or("");
  std::string_view path = reference.path;
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.empty()) return FollowAddress{address};  // the space's own page
  // The first segment after the leading '/' is the space's number; page is the rest of the path
  // from the next '/'.
  const std::size_t midEnd = std::min(path.find('/', 1), path.size());
  const std::optional<std::int64_t> mid = idNumber(path.substr(1, midEnd - 1));
  const std::string_view page = path.substr(midEnd);
  constexpr std::string_view kListsPage = "/lists/";
  std::string_view id;
  std::string_view kind;  // "season" for a collection, "series"
  if (page == "/channel/collectiondetail" || page == "/channel/seriesdetail") {
    id = parameterOf(query, "sid").value_or("");
    kind = page == "/channel/collectiondetail" ? "season" : "series";
  } else if (page.starts_with(kListsPage)) {
    id = page.substr(kListsPage.size());
    kind = parameterOf(query, "type").value_or("");
  } else {
    return FollowAddress{address};
  }
  const std::optional<std::int64_t> number = idNumber(id);
  if (mid && number && kind == "season") return NamesCollection{*mid, *number};
  if (mid && number && kind == "series") return NamesSeries{*mid, *number};
  // A recognised page with a bad number or an unknown kind names nothing rather than being
  // followed.
  return NamesNoVideo{};
}

}  // namespace

AddressReading readAddress(std::string_view typed) {
  // Bare IDs are read before any address, so a BV, av, ep, ss or md ID alone never goes through
  // firstWebAddress.
  const std::string_view text = trimmed(typed);
  if (const std::optional<std::string> bvid = bvidOfId(text)) return NamesVideo{*bvid};
  if (const std::optional<NamesBangumi> bangumi = bangumiOfId(text)) return *bangumi;
  const std::optional<std::string> address = firstWebAddress(text);
  if (!address) return NamesNoVideo{};
  const std::string_view afterScheme = *afterWebScheme(*address);
  const std::size_t authorityEnd = std::min(afterScheme.find_first_of("/?#"), afterScheme.size());
  const std::string host = lowerAscii(afterScheme.substr(0, authorityEnd));
  const std::string_view path = afterScheme.substr(authorityEnd);
  if (host.empty()) return NamesNoVideo{};
  // The host is compared whole after lowering, so an authority with a port or user part is not a
  // site host, and its address is followed.
  const bool siteHost = std::find(kSiteHosts.begin(), kSiteHosts.end(), host) != kSiteHosts.end();
  if (siteHost && path.starts_with(kVideoPath)) return readVideoPage(path);
  if (siteHost && (path.starts_with(kBangumiPlayPath) || path.starts_with(kBangumiMediaPath))) {
    return readBangumiPage(path);
  }
  if (host == kSpaceHost && !path.empty()) return readSpacePage(*address);
  return FollowAddress{*address};
}

std::string resolveLocation(std::string_view from, std::string_view location) {
  const Reference base = referenceOf(from);
  const Reference relative = referenceOf(location);
  Reference target;
  if (relative.scheme || relative.authority) {
    target = relative;
    target.path = withoutDotSegments(relative.path);
  } else if (relative.path.empty()) {
    target.path = base.path;
    target.query = relative.query ? relative.query : base.query;
  } else {
    target.path = withoutDotSegments(relative.path.starts_with('/') ? relative.path : merged(base, relative.path));
    target.query = relative.query;
  }
  if (!relative.scheme) {
    target.scheme = base.scheme;
    if (!relative.authority) target.authority = base.authority;
  }
  target.fragment = relative.fragment;
  return textOf(target);
}

std::string hostOf(std::string_view url) {
  const std::string authority = referenceOf(url).authority.value_or(std::string());
  std::string_view host = authority;
  host.remove_prefix(std::min(host.rfind('@') + 1, host.size()));
  const std::size_t portStart = host.starts_with('[') ? host.find(']') + 1 : host.rfind(':');
  return lowerAscii(host.substr(0, std::min(portStart, host.size())));
}

bool leavesHttps(std::string_view from, std::string_view to) {
  // Only a move from https to a non-https address counts, with case ignored; from http it is never
  // true.
  return startsWithIgnoringCase(from, "https://") && !startsWithIgnoringCase(to, "https://");
}

}  // namespace pindlewick::site
