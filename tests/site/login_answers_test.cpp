// The readers of the passport's answers and of the nav answer's login state.
// Every cookie value here is a throw-away one; none is ever streamed into a
// failure message.
#include <gtest/gtest.h>

#include "site/answers.h"

namespace pindlewick::site {
namespace {

// A 200 reply with the given body; the default headers are a bare status line with no Set-Cookie,
// so cookie readers find nothing unless a test passes its own headers.
SiteReply ok(std::string body, std::string headers = "HTTP/1.1 200 OK\r\n\r\n") {
  return {true, 200, std::move(body), false, std::move(headers)};
}

// The wbi_img part every nav body ends with; the test expects imgKey to be the file name of
// img_url without its extension.
constexpr const char* kKeys =
    R"("wbi_img":{"img_url":"https://i0.hdslb.com/bfs/wbi/653657f524a547ac981ded72ea172057.png",)"
    R"("sub_url":"https://i0.hdslb.com/bfs/wbi/6e4909c702f846728e64f6007736a338.png"})";

// fields must end with a comma, because kKeys is appended straight after them inside data.
std::string navBody(const std::string& code, const std::string& fields) {
  return R"({"code":)" + code + R"(,"message":"0","data":{)" + fields + kKeys + "}}";
}

TEST(ReadNav, TheLoginStateBesideTheKeys) {
  struct Case {
    std::string body;
    LoginState login;
  };
  // A name counts only with code 0 and isLogin true together; vipStatus 1 gives vip, while vipType
  // alone or no vip field at all gives none.
  const Case cases[] = {
      {navBody("0", R"("isLogin":true,"uname":"测试用户","vipStatus":1,)"), {true, "测试用户", true}},
      {navBody("0", R"("isLogin":true,"uname":"plain","vipStatus":0,"vipType":2,)"), {true, "plain", false}},
      {navBody("0", R"("isLogin":true,"uname":"no-vip-field",)"), {true, "no-vip-field", false}},
      {navBody("-101", R"("isLogin":false,)"), {false, "", false}},
      // A name the site sends with a logged-out answer is no login.
      {navBody("-101", R"("isLogin":true,"uname":"ghost",)"), {false, "", false}},
      {navBody("0", R"("isLogin":false,"uname":"ghost",)"), {false, "", false}},
  };
  // Every case, logged out included, must still read as a NavAnswer carrying the keys.
  for (const Case& c : cases) {
    const SiteAnswer<NavAnswer> answer = readNav(ok(c.body));
    ASSERT_TRUE(std::holds_alternative<NavAnswer>(answer)) << c.body;
    const NavAnswer& nav = std::get<NavAnswer>(answer);
    EXPECT_EQ(nav.login.loggedIn, c.login.loggedIn) << c.body;
    EXPECT_EQ(nav.login.name, c.login.name) << c.body;
    EXPECT_EQ(nav.login.vip, c.login.vip) << c.body;
    EXPECT_EQ(nav.keys.imgKey, "653657f524a547ac981ded72ea172057") << c.body;
  }
}

TEST(ReadNav, ALoginWithoutAReadableNameIsUnreadable) {
  // Each entry breaks one type: no uname, a number for uname, a string for isLogin, a string for
  // vipStatus. Any of them makes the whole answer unreadable rather than a logged-out state.
  const char* const unreadable[] = {R"("isLogin":true,)", R"("isLogin":true,"uname":7,)", R"("isLogin":"yes","uname":"a",)",
                                    R"("isLogin":true,"uname":"a","vipStatus":"1",)"};
  // Each const char* is copied into a std::string so it can be passed to navBody.
  for (const std::string fields : unreadable) {
    const SiteAnswer<NavAnswer> answer = readNav(ok(navBody("0", fields)));
    ASSERT_TRUE(std::holds_alternative<SiteFailure>(answer)) << fields;
    EXPECT_EQ(std::get<SiteFailure>(answer), (SiteFailure{Refusal::unreadable})) << fields;
  }
}

TEST(ReadQrCode, TheUrlToDrawAndTheKey) {
  const SiteAnswer<QrCode> answer = readQrCode(ok(
      R"({"code":0,"message":"0","ttl":1,"data":{"url":"https://passport.bilibili.com/h5-app/passport/login/scan?)"
      R"(navhide=1\u0026qrcode_key=8587cf8106a0b863c46d6bab913537f6\u0026from=",)"
      R"("qrcode_key":"8587cf8106a0b863c46d6bab913537f6"}})"));
  ASSERT_TRUE(std::holds_alternative<QrCode>(answer));
  EXPECT_EQ(std::get<QrCode>(answer).url,
            "https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1&qrcode_key="
            "8587cf8106a0b863c46d6bab913537f6&from=");
  EXPECT_EQ(std::get<QrCode>(answer).key, "8587cf8106a0b863c46d6bab913537f6");
  // An empty url, an empty key or a missing key is unreadable; code -412 becomes a riskControl
  // refusal that keeps its code.
  const std::pair<const char*, SiteFailure> failures[] = {
      {R"({"code":0,"data":{"url":"","qrcode_key":"k"}})", {Refusal::unreadable}},
      {R"({"code":0,"data":{"url":"https://x/","qrcode_key":""}})", {Refusal::unreadable}},
      {R"({"code":0,"data":{"url":"https://x/"}})", {Refusal::unreadable}},
      {R"({"code":-412,"message":"请求被拦截"})", {Refusal::riskControl, -412}},
  };
  for (const auto& [body, failure] : failures) {
    const SiteAnswer<QrCode> refused = readQrCode(ok(body));
    ASSERT_TRUE(std::holds_alternative<SiteFailure>(refused)) << body;
    EXPECT_EQ(std::get<SiteFailure>(refused), failure) << body;
  }
}

// The poll state is data.code, separate from the outer code 0; url and token default to empty, as
// in the states before confirmation.
std::string pollBody(int state, const std::string& url = "", const std::string& token = "") {
  return R"({"code":0,"message":"0","ttl":1,"data":{"url":")" + url + R"(","refresh_token":")" + token +
         R"(","timestamp":0,"code":)" + std::to_string(state) + R"(,"message":""}})";
}

TEST(ReadQrPoll, EachStateOfTheCode) {
  // The three poll codes that map to a state and carry no credentials.
  const std::pair<int, QrState> states[] = {
      {86101, QrState::waiting}, {86090, QrState::scanned}, {86038, QrState::expired}};
  for (const auto& [code, state] : states) {
    const SiteAnswer<QrPoll> answer = readQrPoll(ok(pollBody(code)));
    ASSERT_TRUE(std::holds_alternative<QrPoll>(answer)) << code;
    EXPECT_EQ(std::get<QrPoll>(answer).state, state) << code;
    EXPECT_TRUE(std::get<QrPoll>(answer).credentials.cookies.empty()) << code;
  }
  // Failures: the unknown state 86000, data with no code, and a code sent as a string.
  for (const std::string& body : {pollBody(86000), std::string(R"({"code":0,"data":{"url":""}})"),
                                 std::string(R"({"code":0,"data":{"code":"86101"}})")}) {
    const SiteAnswer<QrPoll> answer = readQrPoll(ok(body));
    ASSERT_TRUE(std::holds_alternative<SiteFailure>(answer)) << body;
  }
}

// Set-Cookie names in three letter cases, with or without a space after the colon; X-Set-Cookie
// must not count. Attributes after the first ';' are dropped.
constexpr const char* kSetCookieHeaders =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: application/json; charset=utf-8\r\n"
    "set-cookie: SESSDATA=test-session%2C1%2Cab; Path=/; Domain=bilibili.com; "
    "Expires=Sat, 04 Mar 2023 07:30:09 GMT; HttpOnly; Secure\r\n"
    "Set-Cookie: bili_jct=test-csrf; Path=/; Domain=bilibili.com\r\n"
    "SET-COOKIE:DedeUserID=42\r\n"
    "Set-Cookie: DedeUserID__ckMd5=test-check;Path=/\r\n"
    "Set-Cookie: sid=test-sid\r\n"
    "X-Set-Cookie: fake=1\r\n"
    "\r\n";

TEST(CookiesSetBy, TheNameAndValueOfEachSetCookieLine) {
  const std::vector<Cookie> expected = {{"SESSDATA", "test-session%2C1%2Cab"},
                                        {"bili_jct", "test-csrf"},
                                        {"DedeUserID", "42"},
                                        {"DedeUserID__ckMd5", "test-check"},
                                        {"sid", "test-sid"}};
  // Cookies come back in header order with raw values, %2C left undecoded; compared with == so no
  // value is printed on failure.
  EXPECT_TRUE(cookiesSetBy(kSetCookieHeaders) == expected);
  // Lines that set nothing: no name, no "=", a folded continuation, no line end.
  EXPECT_TRUE(cookiesSetBy("HTTP/1.1 200 OK\r\nSet-Cookie: =v\r\nSet-Cookie: novalue\r\n"
                           "Set-Cookie:\r\n Set-Cookie: a=b\r\n\r\n")
                  .empty());
  // A single header line with no line end still yields its cookie.
  EXPECT_TRUE(cookiesSetBy("Set-Cookie: a=1") == (std::vector<Cookie>{{"a", "1"}}));
}

// The five cookies of kSetCookieHeaders in their order, with a refresh token.
const Credentials kAllFive = {{{"SESSDATA", "test-session%2C1%2Cab"},
                               {"bili_jct", "test-csrf"},
                               {"DedeUserID", "42"},
                               {"DedeUserID__ckMd5", "test-check"},
                               {"sid", "test-sid"}},
                              "test-refresh-token"};

TEST(ReadQrPoll, ConfirmedGivesTheCookiesOfTheSetCookieLines) {
  const std::string url =
      "https://passport.biligame.com/crossDomain?DedeUserID=99\\u0026SESSDATA=other\\u0026bili_jct=other";
  const SiteAnswer<QrPoll> answer = readQrPoll(ok(pollBody(0, url, "test-refresh-token"), kSetCookieHeaders));
  ASSERT_TRUE(std::holds_alternative<QrPoll>(answer));
  EXPECT_EQ(std::get<QrPoll>(answer).state, QrState::confirmed);
  EXPECT_TRUE(std::get<QrPoll>(answer).credentials == kAllFive);
}

TEST(ReadQrPoll, TheQueryOfTheUrlStandsInForAMissingSetCookieLine) {
  // Only sid arrives as a Set-Cookie, so the other four must come from this query; Expires and
  // gourl are not cookies in the result.
  const std::string url =
      "https://passport.biligame.com/crossDomain?DedeUserID=42\\u0026DedeUserID__ckMd5=test-check"
      "\\u0026Expires=1700000000\\u0026SESSDATA=test-session%2C1%2Cab\\u0026bili_jct=test-csrf"
      "\\u0026gourl=https%3A%2F%2Fpassport.bilibili.com";
  const std::string onlySid = "HTTP/1.1 200 OK\r\nSet-Cookie: sid=test-sid; Path=/\r\n\r\n";
  const SiteAnswer<QrPoll> answer = readQrPoll(ok(pollBody(0, url, "test-refresh-token"), onlySid));
  ASSERT_TRUE(std::holds_alternative<QrPoll>(answer));
  EXPECT_TRUE(std::get<QrPoll>(answer).credentials == kAllFive);
  // Neither gives SESSDATA: no login.
  const SiteAnswer<QrPoll> without = readQrPoll(
      ok(pollBody(0, "https://passport.biligame.com/crossDomain?bili_jct=test-csrf", "t"), onlySid));
  // With SESSDATA in neither the headers nor the url, the confirmed answer is unreadable rather
  // than a QrPoll.
  ASSERT_TRUE(std::holds_alternative<SiteFailure>(without));
  EXPECT_EQ(std::get<SiteFailure>(without), (SiteFailure{Refusal::unreadable}));
}

TEST(ReadCookieInfo, WhetherTheCookiesAreDueAndTheSitesTime) {
  // The timestamp is in milliseconds; 1734000000123 needs a 64-bit integer.
  const SiteAnswer<CookieInfo> due =
      readCookieInfo(ok(R"({"code":0,"message":"0","data":{"refresh":true,"timestamp":1734000000123}})"));
  ASSERT_TRUE(std::holds_alternative<CookieInfo>(due));
  EXPECT_TRUE(std::get<CookieInfo>(due).refreshDue);
  EXPECT_EQ(std::get<CookieInfo>(due).timestampMs, 1734000000123);
  // -101 stays a siteCode refusal with its code, while a string refresh or a fractional timestamp
  // is unreadable.
  const std::pair<const char*, SiteFailure> failures[] = {
      {R"({"code":-101,"message":"账号未登录","data":null})", {Refusal::siteCode, -101}},
      {R"({"code":0,"data":{"refresh":"yes","timestamp":1}})", {Refusal::unreadable}},
      {R"({"code":0,"data":{"refresh":false,"timestamp":1.5}})", {Refusal::unreadable}},
  };
  for (const auto& [body, failure] : failures) {
    const SiteAnswer<CookieInfo> answer = readCookieInfo(ok(body));
    ASSERT_TRUE(std::holds_alternative<SiteFailure>(answer)) << body;
    EXPECT_EQ(std::get<SiteFailure>(answer), failure) << body;
  }
}

// The renewed cookies come as Set-Cookie lines only; without its token a
// renewed login could never be renewed again.
TEST(ReadRefresh, TheRenewedCookiesAndToken) {
  const std::string body = R"({"code":0,"message":"0","data":{"status":0,"refresh_token":"test-new-token"}})";
  const SiteAnswer<Credentials> renewed = readRefresh(ok(body, kSetCookieHeaders));
  ASSERT_TRUE(std::holds_alternative<Credentials>(renewed));
  // The five header cookies, with the answer's new token in place of kAllFive's.
  Credentials expected = kAllFive;
  expected.refreshToken = "test-new-token";
  EXPECT_TRUE(std::get<Credentials>(renewed) == expected);
  // An empty refresh_token fails even with cookies present.
  const SiteAnswer<Credentials> noToken =
      readRefresh(ok(R"({"code":0,"data":{"refresh_token":""}})", kSetCookieHeaders));
  EXPECT_TRUE(std::holds_alternative<SiteFailure>(noToken));
  // A token without Set-Cookie lines fails as well: the body carries no cookies.
  const SiteAnswer<Credentials> noCookies = readRefresh(ok(body));
  EXPECT_TRUE(std::holds_alternative<SiteFailure>(noCookies));
  // A nonzero code with null data is a failure.
  const SiteAnswer<Credentials> refused = readRefresh(ok(R"({"code":86095,"message":"x","data":null})"));
  EXPECT_TRUE(std::holds_alternative<SiteFailure>(refused));
}

}  // namespace
}  // namespace pindlewick::site
