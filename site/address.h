// What an address the user typed says about the video it names, before any
// request: a video id, a collection or series of an uploader's, a bangumi
// episode, season or media entry, an http(s) address whose redirects must be
// followed (short links and every other web address), or nothing at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace pindlewick::site {

// The address names this video (as its BV text; av numbers are converted).
struct NamesVideo {
  std::string bvid;
  bool operator==(const NamesVideo&) const = default;
};

// An http(s) address that is not a video page: request it without following
// redirects and read the address its Location names.
struct FollowAddress {
  std::string url;
  bool operator==(const FollowAddress&) const = default;
};

// A collection (合集) or a series (视频列表) on its owner's space page:
// space.bilibili.com/MID/channel/collectiondetail?sid=ID or
// …/lists/ID?type=season, and …/channel/seriesdetail?sid=ID or
// …/lists/ID?type=series.
struct NamesCollection {
  std::int64_t mid = 0;
  std::int64_t seasonId = 0;
  bool operator==(const NamesCollection&) const = default;
};

struct NamesSeries {
  std::int64_t mid = 0;
  std::int64_t seriesId = 0;
  bool operator==(const NamesSeries&) const = default;
};

// A bangumi address (番剧): an episode (ep), a season (ss) or a media entry
// (md), which the site looks up to its season.
enum class BangumiKey { episode, season, media };

struct NamesBangumi {
  BangumiKey key = BangumiKey::episode;
  std::int64_t id = 0;
  bool operator==(const NamesBangumi&) const = default;
};

struct NamesNoVideo {
  bool operator==(const NamesNoVideo&) const = default;
};

using AddressReading =
    std::variant<NamesVideo, NamesCollection, NamesSeries, NamesBangumi, FollowAddress, NamesNoVideo>;

// Reads one address: a bare id ("BV1…", "av…"), a video page of the site
// (http or https; bilibili.com, www. or m.; a trailing "/", a query or a
// fragment change nothing, "p" included), or any other http(s) address to
// follow. Blanks around the address do not count. A text that is no bare id
// is read by its first web address (up to a blank or a character outside
// ASCII), so a pasted share text ("【标题】 https://b23.tv/abc") works; the
// site's hosts and its short links count without a scheme too ("b23.tv/abc").
AddressReading readAddress(std::string_view address);

// The absolute address a Location value names, relative to the address that
// answered with it (RFC 3986: a query or a fragment alone keeps the path;
// "." and ".." segments go).
std::string resolveLocation(std::string_view from, std::string_view location);

// The host of an absolute address, in lower case, without user or port.
std::string hostOf(std::string_view url);

// Whether a hop from one address to the next goes from HTTPS down to
// anything else; such a hop is not followed.
bool leavesHttps(std::string_view from, std::string_view to);

}  // namespace pindlewick::site
