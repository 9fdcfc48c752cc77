/*
 * Checks how cookie text a user supplies becomes Credentials: cookiesFromFile reads Netscape
 * cookie-file text, cookiesFromLine reads a browser's Cookie line, and sessdataAsIssued re-encodes
 * a SESSDATA value. Both readers keep only cookies of bilibili.com and its subdomains and drop any
 * whose name or value could not travel in a Cookie line. For a repeated name they keep its first
 * place and its last value, and they set no refresh token.
 */
#include "site/cookie_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/site/credentials_printer.h"

namespace pindlewick::site {
namespace {

// Throw-away values in the site's shapes.
constexpr const char* kSession = "test-session%2C1%2Cab";
constexpr const char* kJct = "jct-test";

// Credentials with just these cookies in order and an empty refresh token, the shape both readers
// give.
Credentials cookies(std::vector<Cookie> list) { return {std::move(list), ""}; }

// One Netscape cookie-file line of seven tab-separated fields: domain, subdomain flag, path,
// secure flag, expiry, name and value.
std::string line(const std::string& domain, const std::string& name, const std::string& value) {
  return domain + "\tTRUE\t/\tFALSE\t1790000000\t" + name + "\t" + value + "\n";
}

struct InputCase {
  const char* what;
  std::string text;
  Credentials expected;
};

TEST(CookiesFromFile, TakesTheSitesCookiesOnly) {
  // A domain must be bilibili.com or a subdomain of it in any letter case, with an optional
  // leading dot or #HttpOnly_ prefix; look-alikes, empty labels, a trailing dot, blanks and other
  // hosts are dropped, as are lines of other than seven tab-separated fields.
  const InputCase cases[] = {
      {"a browser's export: comments, an HttpOnly cookie, a plain one",
       "# Netscape HTTP Cookie File\n# https://curl.se/docs/http-cookies.html\n\n" +
           line("#HttpOnly_.bilibili.com", "SESSDATA", kSession) + line(".bilibili.com", "bili_jct", kJct),
       cookies({{"SESSDATA", kSession}, {"bili_jct", kJct}})},
      {"subdomains, no leading dot, any case",
       line("www.bilibili.com", "a", "1") + line("bilibili.com", "b", "2") + line("API.Bilibili.COM", "c", "3"),
       cookies({{"a", "1"}, {"b", "2"}, {"c", "3"}})},
      {"look-alike and other domains",
       line(".evilbilibili.com", "SESSDATA", "x") + line("#HttpOnly_evilbilibili.com", "SESSDATA", "x") +
           line(".bilibili.com.evil", "SESSDATA", "x") + line("bilibili.co", "SESSDATA", "x") +
           line(".example.com", "SESSDATA", "x") + line("a..bilibili.com", "SESSDATA", "x") +
           line("..bilibili.com", "SESSDATA", "x") + line(".bilibili.com.", "SESSDATA", "x") +
           line("a b.bilibili.com", "SESSDATA", "x") + line("", "SESSDATA", "x") + line(".", "SESSDATA", "x"),
       cookies({})},
      {"a commented-out cookie is a comment",
       line("# .bilibili.com", "SESSDATA", "x") + line("#.bilibili.com", "SESSDATA", "x"), cookies({})},
      {"Windows line ends and a byte order mark",
       std::string("\xEF\xBB\xBF.bilibili.com\tTRUE\t/\tFALSE\t0\tSESSDATA\t") + kSession + "\r\nx\r\n",
       cookies({{"SESSDATA", kSession}})},
      {"lines not of seven fields",
       ".bilibili.com\tTRUE\t/\tFALSE\t0\tSESSDATA\n.bilibili.com\tTRUE\t/\tFALSE\t0\tSESSDATA\tx\textra\n"
       ".bilibili.com TRUE / FALSE 0 SESSDATA x\n#HttpOnly_\n",
       cookies({})},
      {"a decoded SESSDATA is encoded again", line(".bilibili.com", "SESSDATA", "test-session,1,ab*cd"),
       cookies({{"SESSDATA", "test-session%2C1%2Cab%2Acd"}})},
      {"a cookie that could not travel in a Cookie line",
       line(".bilibili.com", "a", "x;y") + line(".bilibili.com", "b c", "1") + line(".bilibili.com", "", "1") +
           line(".bilibili.com", "d", "\x01") + line(".bilibili.com", "e", "\xE4\xB8\xAD") +
           line(".bilibili.com", "f", "ok"),
       cookies({{"f", "ok"}})},
      {"a name given twice keeps its first place and its last value",
       line(".bilibili.com", "SESSDATA", "old") + line(".bilibili.com", "bili_jct", kJct) +
           line("www.bilibili.com", "SESSDATA", kSession),
       cookies({{"SESSDATA", kSession}, {"bili_jct", kJct}})},
      {"no last line end", ".bilibili.com\tTRUE\t/\tFALSE\t0\tbili_jct\tjct-test", cookies({{"bili_jct", kJct}})},
      {"nothing", "", cookies({})},
  };
  // Each case names itself on failure, while the printer header shows only cookie names and value
  // lengths.
  for (const InputCase& c : cases) EXPECT_EQ(cookiesFromFile(c.text), c.expected) << c.what;
}

TEST(CookiesFromLine, TakesEachNameAndValue) {
  const std::string pair = std::string("SESSDATA=") + kSession + "; bili_jct=" + kJct;
  const Credentials both = cookies({{"SESSDATA", kSession}, {"bili_jct", kJct}});
  // Items split at ';' and are trimmed; one with no '=' or an empty name is dropped, the first '='
  // splits name from value so a=1=2 keeps 1=2, and a value holding a line break is dropped.
  const InputCase cases[] = {
      {"as a browser shows it", pair, both},
      {"spaces, a line end and a last ';' around it", "  " + pair + " ;\n", both},
      {"no space after ';'", std::string("SESSDATA=") + kSession + ";bili_jct=" + kJct, both},
      {"a decoded SESSDATA is encoded again", "SESSDATA=test-session,1,ab*cd; bili_jct=jct-test",
       cookies({{"SESSDATA", "test-session%2C1%2Cab%2Acd"}, {"bili_jct", kJct}})},
      {"items without a name or '='", "=x; ; bare; a=1=2; b=", cookies({{"a", "1=2"}, {"b", ""}})},
      {"a value that would add a header", "SESSDATA=abc\r\nX-Evil: 1; bili_jct=jct-test",
       cookies({{"bili_jct", kJct}})},
      {"a name given twice", "a=1; b=2; a=3", cookies({{"a", "3"}, {"b", "2"}})},
      {"nothing", " \n", cookies({})},
  };
  for (const InputCase& c : cases) EXPECT_EQ(cookiesFromLine(c.text), c.expected) << c.what;
}

TEST(SessdataAsIssued, EncodesOnlyWhatTheSiteEncodes) {
  // Only ',' and '*' are encoded, as %2C and %2A, and escapes already present in either case stay,
  // so ab%2C12,cd gives ab%2C12%2Ccd; a lone '%' and all other characters pass through.
  const std::pair<const char*, const char*> cases[] = {
      {"abc123", "abc123"},
      {"ab,12,cd*ef", "ab%2C12%2Ccd%2Aef"},
      {"ab%2C12%2Ccd%2Aef", "ab%2C12%2Ccd%2Aef"},
      {"ab%2C12,cd", "ab%2C12%2Ccd"},
      {"ab%2c12", "ab%2c12"},
      {"50%", "50%"},
      {"a+b/c=", "a+b/c="},
      {"", ""},
  };
  for (const auto& [given, issued] : cases) EXPECT_EQ(sessdataAsIssued(given), issued) << given;
}

}  // namespace
}  // namespace pindlewick::site
