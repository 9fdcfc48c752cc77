/*
 * Checks readAddress, which reads pasted text as one of several readings: a NamesVideo holding a
 * BV id, a collection, a series, a bangumi key, a FollowAddress the caller must fetch, or
 * NamesNoVideo. It also checks resolveLocation, which joins a redirect's Location onto the address
 * that was fetched. Each test holds a table of inputs and expected results and loops over it. The
 * input is streamed into each failed expectation so the report names the failing row.
 */
#include "site/address.h"

#include <gtest/gtest.h>

namespace pindlewick::site {
namespace {

// One row of the tables: the text given to readAddress and the reading it must equal.
// AddressReading is compared with EXPECT_EQ, so it must support ==.
struct AddressCase {
  const char* address;
  AddressReading reading;
};

const NamesVideo kBv{"BV1xx411c7mD"};
// The av spelling of a video must read as this BV id, not as an av number. So "av170001" and a BV
// page compare equal only through this one value.
const NamesVideo kAv170001{"BV17x411w7KC"};

TEST(ReadAddress, VideoPagesAndBareIds) {
  // Rows that must settle without a fetch: scheme and host in any case, the www, bare and m hosts,
  // a trailing slash, query, fragment, an "av" prefix in any case, surrounding whitespace, and a
  // site address found inside other text.
  const AddressCase cases[] = {
      {"https://www.bilibili.com/video/BV1xx411c7mD", kBv},
      {"http://www.bilibili.com/video/BV1xx411c7mD", kBv},
      {"https://bilibili.com/video/BV1xx411c7mD", kBv},
      {"https://m.bilibili.com/video/BV1xx411c7mD", kBv},
      {"HTTPS://WWW.BILIBILI.COM/video/BV1xx411c7mD", kBv},
      {"https://www.bilibili.com/video/BV1xx411c7mD/", kBv},
      {"https://www.bilibili.com/video/BV1xx411c7mD?p=3&vd_source=0a1b", kBv},
      {"https://www.bilibili.com/video/BV1xx411c7mD/?p=3#reply42", kBv},
      {"https://www.bilibili.com/video/BV1xx411c7mD#t=12", kBv},
      {"https://www.bilibili.com/video/av170001", kAv170001},
      {"https://www.bilibili.com/video/AV170001/?p=2", kAv170001},
      {"BV1xx411c7mD", kBv},
      {"  BV1xx411c7mD\t", kBv},
      {"av170001", kAv170001},
      {"Av170001", kAv170001},
      // the site's hosts without a scheme, and the first web address of a text
      {"www.bilibili.com/video/BV1xx411c7mD", kBv},
      {"bilibili.com/video/av170001?p=2", kAv170001},
      {"【演示】 https://www.bilibili.com/video/BV1xx411c7mD?share_source=copy_web 分享自哔哩哔哩", kBv},
  };
  // Writing c.address after the expectation makes a failure report show which input row broke.
  for (const AddressCase& c : cases) EXPECT_EQ(readAddress(c.address), c.reading) << c.address;
}

TEST(ReadAddress, OtherWebAddressesAreFollowed) {
  // These addresses cannot be read from their text alone, so the reader must hand back exactly the
  // given text to be fetched. The list covers short links, uploader spaces, a port spelled out,
  // and an unrelated host.
  const char* const addresses[] = {
      "https://b23.tv/mx00St",
      "https://b23.tv/BV1xx411c7mD",
      "http://b23.tv/av170001",
      "https://space.bilibili.com/23947287",                     // an uploader, no list of theirs
      "https://space.bilibili.com/23947287/favlist?fid=42",
      "https://space.bilibili.com/",                 // the space's own page, no uploader
      "https://space.bilibili.com/x=0zf../a/..",    // its path comes to nothing (found by fuzzing)
      "https://www.bilibili.com:443/video/BV1xx411c7mD",  // not the site's own spelling: ask it
      "http://127.0.0.1:8080/s/abc",
  };
  for (const char* address : addresses) {
    // The expected FollowAddress holds the input unchanged, so the reader must not normalise the
    // case, the path or the port of an address it follows.
    EXPECT_EQ(readAddress(address), AddressReading(FollowAddress{address})) << address;
  }
  // Short links typed without a scheme, and share texts pasted whole.
  const std::pair<const char*, const char*> texts[] = {
      {"b23.tv/mx00St", "https://b23.tv/mx00St"},
      {" B23.TV/mx00St ", "https://B23.TV/mx00St"},
      {"【标题】 https://b23.tv/abc", "https://b23.tv/abc"},
      {"【标题】https://b23.tv/abc\n第二行 https://b23.tv/other", "https://b23.tv/abc"},
      {"看这个：b23.tv/abc。", "https://b23.tv/abc"},
      {"see HTTP://b23.tv/abc\tthere", "HTTP://b23.tv/abc"},
  };
  for (const auto& [text, followed] : texts) {
    EXPECT_EQ(readAddress(text), AddressReading(FollowAddress{followed})) << text;
  }
}

TEST(ReadAddress, CollectionsSeriesAndBangumi) {
  // Both list kinds keep the uploader id from the path (23947287) beside the list's own id.
  const NamesCollection collection{23947287, 1234567};
  const NamesSeries series{23947287, 42};
  // A collection is named either by channel/collectiondetail?sid= or by lists/<id>?type=season. A
  // series is named by seriesdetail or type=series. The sid is found wherever it stands in the
  // query. Bangumi pages and bare ep/ss/md ids map to the matching BangumiKey with the number
  // after the prefix.
  const AddressCase cases[] = {
      {"https://space.bilibili.com/23947287/channel/collectiondetail?sid=1234567", collection},
      {"https://space.bilibili.com/23947287/channel/collectiondetail?ctype=0&sid=1234567#top", collection},
      {"https://space.bilibili.com/23947287/lists/1234567?type=season", collection},
      {"http://SPACE.bilibili.com/23947287/lists/1234567/?spm_id_from=333.999&type=season", collection},
      {"space.bilibili.com/23947287/lists/1234567?type=season", collection},
      {"【合集】 https://space.bilibili.com/23947287/lists/1234567?type=season 分享", collection},
      {"https://space.bilibili.com/23947287/channel/seriesdetail?sid=42&ctype=0", series},
      {"https://space.bilibili.com/23947287/lists/42?type=series", series},
      {"https://www.bilibili.com/bangumi/play/ep1234", NamesBangumi{BangumiKey::episode, 1234}},
      {"https://m.bilibili.com/bangumi/play/ep1234/?from_spmid=666.25", NamesBangumi{BangumiKey::episode, 1234}},
      {"https://www.bilibili.com/bangumi/play/ss45678#comment", NamesBangumi{BangumiKey::season, 45678}},
      {"bilibili.com/bangumi/media/md28229233/", NamesBangumi{BangumiKey::media, 28229233}},
      {"ep1234", NamesBangumi{BangumiKey::episode, 1234}},
      {" SS45678 ", NamesBangumi{BangumiKey::season, 45678}},
      {"md28229233", NamesBangumi{BangumiKey::media, 28229233}},
  };
  for (const AddressCase& c : cases) EXPECT_EQ(readAddress(c.address), c.reading) << c.address;
}

TEST(ReadAddress, TextsThatNameNoVideo) {
  // Every text here must read as NamesNoVideo and never as a FollowAddress. So a broken site
  // address, an ftp scheme or a foreign host without a scheme is refused, not fetched. Numbers
  // must be wholly digits and above zero, and must fit the key type: the 20-digit season id is
  // refused.
  const char* const addresses[] = {
      "",
      "   ",
      "BV1xx411c7m",                                  // a character short
      "BV1xx411c7mDD",
      "av",
      "av0",
      "av2251799813685248",                           // 2^51, past every av number
      "av12x",
      "170001",
      "https://www.bilibili.com/video/",
      "https://www.bilibili.com/video/BV1xx411c7m/",  // a video page whose id is broken
      "https://www.bilibili.com/video/av0",
      "ftp://www.bilibili.com/video/BV1xx411c7mD",
      "https:///video/BV1xx411c7mD",
      "example.com/video/BV1xx411c7mD",              // no scheme, and not the site
      "notb23.tv/abc",
      "【标题】 没有地址",
      // a list or a bangumi page of the site whose id is missing or broken
      "https://space.bilibili.com/23947287/channel/collectiondetail",
      "https://space.bilibili.com/23947287/channel/collectiondetail?sid=",
      "https://space.bilibili.com/23947287/channel/seriesdetail?sid=4x2",
      "https://space.bilibili.com/uploader/channel/collectiondetail?sid=1",
      "https://space.bilibili.com/23947287/lists/42",                  // which kind of list?
      "https://space.bilibili.com/23947287/lists/42?type=favorite",
      "https://space.bilibili.com/23947287/lists/0?type=season",
      "https://www.bilibili.com/bangumi/play/ep",
      "https://www.bilibili.com/bangumi/play/md28229233",             // a media entry is no play page
      "https://www.bilibili.com/bangumi/media/ep1234",
      "https://www.bilibili.com/bangumi/play/ss99999999999999999999",
      "ep", "ep0", "ep12x", "ss-1", "md+5",
  };
  for (const char* address : addresses) {
    // NamesNoVideo{} carries no data, so every failing input must give the same value.
    EXPECT_EQ(readAddress(address), AddressReading(NamesNoVideo{})) << address;
  }
}

TEST(ResolveLocation, AbsoluteRootedAndRelativeLocations) {
  const struct {
    const char* from;
    const char* location;
    const char* resolved;
  } cases[] = {
      {"https://b23.tv/mx00St", "https://www.bilibili.com/video/BV1xx411c7mD?p=1",
       "https://www.bilibili.com/video/BV1xx411c7mD?p=1"},
      {"https://b23.tv/mx00St", "//m.bilibili.com/video/av2", "https://m.bilibili.com/video/av2"},
      {"http://127.0.0.1:81/s/a?x=1", "/s/b", "http://127.0.0.1:81/s/b"},
      {"http://127.0.0.1:81/s/a?x=/y", "b?z=1", "http://127.0.0.1:81/s/b?z=1"},
      {"http://127.0.0.1:81", "b", "http://127.0.0.1:81/b"},
      // a query or a fragment alone keeps the path (and the query, for a fragment)
      {"https://b23.tv/s/a?x=1#f", "?y=2", "https://b23.tv/s/a?y=2"},
      {"https://b23.tv/s/a?x=1#f", "#g", "https://b23.tv/s/a?x=1#g"},
      {"https://b23.tv", "?y=2", "https://b23.tv/?y=2"},
      {"https://b23.tv/s/a", "", "https://b23.tv/s/a"},
      // dot segments go
      {"https://b23.tv/s/t/a", "../b", "https://b23.tv/s/b"},
      {"https://b23.tv/s/a", "./../../b/./c", "https://b23.tv/b/c"},
      {"https://b23.tv/s/a", "/x/../y", "https://b23.tv/y"},
  };
  // Only the location is streamed on failure, because the from values repeat across rows.
  for (const auto& c : cases) EXPECT_EQ(resolveLocation(c.from, c.location), c.resolved) << c.location;
}

}  // namespace
}  // namespace pindlewick::site
