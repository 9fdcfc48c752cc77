// The QR login, the login state and logout against the fixture site, whose
// one base stands for the API and the passport alike. The cookies are the
// fixture's throw-away ones; they are compared, never printed
// (no EXPECT_EQ on them).
#include "site/login.h"

#include <gtest/gtest.h>

#include "tests/site/fixture_site.h"

namespace pindlewick::site {
namespace {

using testing::FixtureSite;

// Passed to every site call; its unit is whatever the callees take.
constexpr int kTimeout = 10;

// What fixture_site.py issues on a confirmed code.
const Credentials kIssued = {{{"SESSDATA", "f1x7ure0%2C1893456000%2Cab12c%2A11"},
                              {"bili_jct", "f1x7ure0c5rf000000000000000000aa"},
                              {"DedeUserID", "424242"},
                              {"DedeUserID__ckMd5", "f1x7ure0ckmd5aaa"},
                              {"sid", "f1x7ure0"}},
                             "f1x7ure0refresh00000000000000bb"};
// The name the fixture's nav answer gives the logged-in account.
constexpr std::string_view kAccountName = "测试账号";

// What a login shows, and polls without waiting.
struct Shown {
  std::vector<QrCode> codes;
  std::vector<std::string> lines;
  int waits = 0;
  // Beyond this count the wait hook returns false, which loginByQr takes as a stop.
  int waitsAllowed = 1000;

  // The hooks capture this, so a Shown must outlive the loginByQr call that uses them. The wait
  // hook never sleeps, so the polls run back to back.
  QrLoginHooks hooks() {
    return {[this](const QrCode& code) { codes.push_back(code); },
            [this](std::string_view line) { lines.emplace_back(line); },
            [this](std::chrono::milliseconds interval) {
              EXPECT_EQ(interval, kQrPollInterval);
              // Pre-increment: with waitsAllowed 2, waits 1 and 2 return true and the third
              // returns false.
              return ++waits <= waitsAllowed;
            }};
  }
};

// The state each poll of the login answered, in order, as the fixture's
// log and the readers see them: the poll requests' keys.
std::vector<std::string> polledKeys(const FixtureSite& site) {
  std::vector<std::string> keys;
  for (const nlohmann::json& poll : site.requestsFor("/x/passport-login/web/qrcode/poll")) {
    // Takes the query to be exactly "qrcode_key=<key>" and cuts the prefix off by its length.
    keys.push_back(std::string(poll["query"]).substr(std::string("qrcode_key=").size()));
  }
  return keys;
}

TEST(SiteHosts, OneBaseStandsForAllThreeHosts) {
  // An empty base gives the three public hosts. A local base serves all three, and any trailing
  // slashes are dropped, so all three spellings give the same hosts.
  EXPECT_EQ(siteHostsAt(""), (SiteHosts{"https://api.bilibili.com", "https://passport.bilibili.com",
                                        "https://www.bilibili.com"}));
  for (const std::string base : {"http://127.0.0.1:8080", "http://127.0.0.1:8080/", "http://127.0.0.1:8080//"}) {
    EXPECT_EQ(siteHostsAt(base), (SiteHosts{"http://127.0.0.1:8080", "http://127.0.0.1:8080", "http://127.0.0.1:8080"}))
        << base;
  }
}

TEST(QrLogin, WaitingScannedExpiredThenANewCodeLogsIn) {
  // Three polls per code: the first code ends expired, which makes loginByQr generate a second
  // code, and the second ends confirmed.
  const FixtureSite site;  // its codes: 86101, 86090, 86038; then 86101, 86090, 0
  Shown shown;
  const QrLoginOutcome outcome = loginByQr(siteHostsAt(site.base()), kTimeout, shown.hooks());
  ASSERT_EQ(outcome.end, QrLoginEnd::loggedIn);
  EXPECT_TRUE(outcome.credentials == kIssued);
  ASSERT_EQ(shown.codes.size(), 2u);
  EXPECT_NE(shown.codes[0].key, shown.codes[1].key);
  EXPECT_NE(shown.codes[1].url.find("qrcode_key=" + shown.codes[1].key), std::string::npos);
  const std::string scanned = "已扫码，请在手机上确认。";
  // One scanned line for each code, because each code was scanned once.
  EXPECT_EQ(shown.lines, (std::vector<std::string>{scanned, scanned}));
  const std::vector<std::string> first(3, shown.codes[0].key);
  std::vector<std::string> expected = first;
  expected.insert(expected.end(), 3, shown.codes[1].key);
  EXPECT_EQ(polledKeys(site), expected);
  // Six polls, one wait before each.
  EXPECT_EQ(shown.waits, 6);  // one wait before each poll
  // No request made before the login ends carries a cookie, the polls included.
  for (const nlohmann::json& request : site.requests()) {
    EXPECT_FALSE(request["headers"].contains("cookie")) << request["path"];
  }

  // The issued credentials must now read as logged in, with the account's name and vip.
  const SiteAnswer<NavAnswer> nav = askNav(siteHostsAt(site.base()), outcome.credentials, kTimeout);
  ASSERT_TRUE(std::holds_alternative<NavAnswer>(nav));
  EXPECT_TRUE(std::get<NavAnswer>(nav).login.loggedIn);
  EXPECT_EQ(std::get<NavAnswer>(nav).login.name, kAccountName);
  EXPECT_TRUE(std::get<NavAnswer>(nav).login.vip);
  EXPECT_EQ(loginSucceededLine(std::get<NavAnswer>(nav).login.name), "登录成功：测试账号");
}

TEST(QrLogin, ScannedIsSaidOncePerCode) {
  // Three scanned polls in a row still give one line, since the line is said once per code; five
  // states give five polls.
  const FixtureSite site({"--qr-states", "86101,86090,86090,86090,0"});
  Shown shown;
  EXPECT_EQ(loginByQr(siteHostsAt(site.base()), kTimeout, shown.hooks()).end, QrLoginEnd::loggedIn);
  EXPECT_EQ(shown.lines, (std::vector<std::string>{"已扫码，请在手机上确认。"}));
  EXPECT_EQ(polledKeys(site).size(), 5u);
}

TEST(QrLogin, TheThirdExpiredCodeEndsTheLogin) {
  // Each of the three codes is polled twice, waiting then expired, so the states are replayed per
  // code. The expiry line is said once, when the third code expires.
  const FixtureSite site({"--qr-states", "86101,86038"});
  Shown shown;
  const QrLoginOutcome outcome = loginByQr(siteHostsAt(site.base()), kTimeout, shown.hooks());
  EXPECT_EQ(outcome.end, QrLoginEnd::expired);
  EXPECT_TRUE(outcome.credentials.cookies.empty());
  EXPECT_EQ(shown.codes.size(), 3u);
  EXPECT_EQ(shown.lines, (std::vector<std::string>{"二维码已过期。"}));
  EXPECT_EQ(site.requestsFor("/x/passport-login/web/qrcode/generate").size(), 3u);
  EXPECT_EQ(polledKeys(site).size(), 6u);
}

TEST(QrLogin, StopsWhenTheWaitSaysSo) {
  const FixtureSite site({"--qr-states", "86101"});
  Shown shown;
  // Two polls run; the third wait returns false and stops the login before a third poll, still on
  // the first code.
  shown.waitsAllowed = 2;
  const QrLoginOutcome outcome = loginByQr(siteHostsAt(site.base()), kTimeout, shown.hooks());
  EXPECT_EQ(outcome.end, QrLoginEnd::stopped);
  EXPECT_EQ(shown.codes.size(), 1u);
  EXPECT_EQ(polledKeys(site).size(), 2u);
}

TEST(QrLogin, AnAnswerThatFailsEndsTheLogin) {
  // The unknown state 12345 on the second poll fails the login as unreadable.
  const FixtureSite site({"--qr-states", "86101,12345"});
  Shown shown;
  const QrLoginOutcome outcome = loginByQr(siteHostsAt(site.base()), kTimeout, shown.hooks());
  EXPECT_EQ(outcome.end, QrLoginEnd::failed);
  EXPECT_EQ(outcome.failure, (SiteFailure{Refusal::unreadable}));
  EXPECT_EQ(polledKeys(site).size(), 2u);
}

// A full QR login with the fixture's default states, returning what it issued.
Credentials loggedIn(const FixtureSite& site) {
  Shown shown;
  return loginByQr(siteHostsAt(site.base()), kTimeout, shown.hooks()).credentials;
}

TEST(LoginState, OnlyTheLoginTheSiteIssuedIsLoggedIn) {
  const FixtureSite site({"--plain-account"});
  const SiteHosts hosts = siteHostsAt(site.base());
  Credentials forged = kIssued;
  // Only SESSDATA differs from what the fixture issues.
  forged.cookies[0].value = "test-session%2C1%2Cab";
  // Empty credentials, forged ones and kIssued before any login all read as logged out, each
  // answer still carrying the wbi keys.
  for (const Credentials& credentials : {Credentials{}, forged, kIssued}) {
    const SiteAnswer<NavAnswer> nav = askNav(hosts, credentials, kTimeout);
    ASSERT_TRUE(std::holds_alternative<NavAnswer>(nav));
    EXPECT_FALSE(std::get<NavAnswer>(nav).login.loggedIn);  // kIssued too: no login has confirmed it yet
    EXPECT_FALSE(std::get<NavAnswer>(nav).keys.imgKey.empty());
  }
  // After the QR login, the same kIssued reads as logged in; --plain-account gives no vip.
  ASSERT_TRUE(loggedIn(site) == kIssued);
  const SiteAnswer<NavAnswer> nav = askNav(hosts, kIssued, kTimeout);
  ASSERT_TRUE(std::holds_alternative<NavAnswer>(nav));
  EXPECT_TRUE(std::get<NavAnswer>(nav).login.loggedIn);
  EXPECT_FALSE(std::get<NavAnswer>(nav).login.vip);
  // The nav request carried the line cookieLine builds from kIssued, compared with == so no value
  // is printed.
  EXPECT_TRUE(site.requestsFor("/x/web-interface/nav").back()["headers"]["cookie"] == cookieLine(kIssued));
}

TEST(Logout, PostsTheCsrfTokenWithTheCookiesAndEndsTheLogin) {
  const FixtureSite site;
  const SiteHosts hosts = siteHostsAt(site.base());
  ASSERT_TRUE(loggedIn(site) == kIssued);
  Credentials wrongToken = kIssued;
  // A wrong bili_jct makes the fixture refuse with code 2202, and the login stays valid for the
  // next call.
  wrongToken.cookies[1].value = "test-csrf";
  EXPECT_EQ(logOut(hosts, wrongToken, kTimeout), (SiteFailure{Refusal::siteCode, 2202}));

  EXPECT_EQ(logOut(hosts, kIssued, kTimeout), std::nullopt);
  const nlohmann::json request = site.requestsFor("/login/exit/v2").back();
  EXPECT_EQ(request["method"], "POST");
  // The body's biliCSRF is the bili_jct cookie's value.
  EXPECT_TRUE(request["body"] == "biliCSRF=f1x7ure0c5rf000000000000000000aa");
  EXPECT_EQ(request["headers"]["content-type"], "application/x-www-form-urlencoded");
  EXPECT_TRUE(request["headers"]["cookie"] == cookieLine(kIssued));
  // After logout the same cookies read as logged out.
  const SiteAnswer<NavAnswer> nav = askNav(hosts, kIssued, kTimeout);
  ASSERT_TRUE(std::holds_alternative<NavAnswer>(nav));
  EXPECT_FALSE(std::get<NavAnswer>(nav).login.loggedIn);
  // The site answers a login already ended with its HTML login page.
  EXPECT_EQ(logOut(hosts, kIssued, kTimeout), (SiteFailure{Refusal::unreadable}));
}

TEST(Logout, AnUnreachableSiteIsAFailure) {
  // The test depends on nothing answering at port 9 on loopback.
  SiteHosts nowhere = siteHostsAt("http://127.0.0.1:9");
  EXPECT_EQ(logOut(nowhere, kIssued, kTimeout), (SiteFailure{Refusal::noAnswer}));
}

TEST(LoginCookies, GoToNoOtherHostOfARedirectChain) {
  // Both answers move to the same server under the name localhost.
  const FixtureSite site({"--elsewhere", "/x/web-interface/nav", "--elsewhere", "/login/exit/v2"});
  const SiteHosts hosts = siteHostsAt(site.base());
  askNav(hosts, kIssued, kTimeout);
  logOut(hosts, kIssued, kTimeout);
  for (const std::string path : {"/x/web-interface/nav", "/login/exit/v2"}) {
    const std::vector<nlohmann::json> requests = site.requestsFor(path);
    // Each path is asked twice: first with the cookies, then, after the move to localhost, with
    // none, even though the server is the same.
    ASSERT_EQ(requests.size(), 2u) << path;
    EXPECT_TRUE(requests[0]["headers"]["cookie"] == cookieLine(kIssued)) << path;
    EXPECT_TRUE(std::string(requests[1]["headers"]["host"]).starts_with("localhost:")) << path;
    EXPECT_FALSE(requests[1]["headers"].contains("cookie")) << path;
  }
}

}  // namespace
}  // namespace pindlewick::site
