// Redirects, proxies and the secure path, against scripted servers, tinyproxy
// and a certificate authority made for the test.
#include <gtest/gtest.h>

#include "http/trusted_authorities.h"
#include "tests/http/http_test_support.h"

namespace pindlewick {
namespace {

using testing::argsFor;
using testing::headPart;
using testing::kNoResponse;
using testing::kSendFailed;
using testing::response;
using testing::ScriptedServer;
using testing::sharedServer;
using testing::TestAuthority;
using testing::Tinyproxy;

// The Location line comes before any extra header lines, which callers end with \r\n themselves;
// the body is always "moved", so a test can tell an unfollowed redirect by it.
std::string redirectTo(const std::string& status, const std::string& location, const std::string& extra = "") {
  return response(status, "Location: " + location + "\r\n" + extra, "moved");
}

// Returns everything before the first CRLF, for example "GET /target HTTP/1.1"; a request with no
// CRLF comes back whole, because find gives npos and substr then takes the whole string.
std::string requestLineOf(const std::string& request) { return request.substr(0, request.find("\r\n")); }

// The requests recorded after the first `before` ones.
std::vector<std::string> requestsSince(const ScriptedServer& server, std::size_t before) {
  std::vector<std::string> all = server.requests();
  // The list is copied once so both iterators belong to the same vector; before must not exceed
  // the number of requests recorded.
  return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
}

TEST(Redirects, ChainsAreFollowedAndOnlyTheLastResponseIsKept) {
  ScriptedServer& server = sharedServer();
  server.script("/r1", redirectTo("301 Moved Permanently", "/r2", "Set-Cookie: s=1\r\n"));
  server.script("/r2", redirectTo("302 Found", server.url("/r3")));
  server.script("/r3", response("200 OK", "X-Last: yes\r\n", "landed"));
  HttpRequestArgs args = argsFor("/r1");
  // Setting a value beforehand shows that following the chain leaves redirectLocation as the
  // caller gave it.
  args.redirectLocation = "entry";
  EXPECT_EQ(httpRequest(args), "landed");
  EXPECT_EQ(args.statusText, "200 OK");
  // rfind with position 0 matches only at the start, so this checks that the kept headers begin
  // with the final response's status line and X-Last.
  EXPECT_EQ(args.returnedHeaders.bytes().rfind("HTTP/1.1 200 OK\r\nX-Last: yes\r\n", 0), 0u);
  // The cookie set by the first hop's 301 is not reported, because only the last response's fields
  // are kept.
  EXPECT_EQ(args.returnedCookies, "");
  EXPECT_EQ(args.redirectLocation, "entry");

  HttpRequestArgs kept = argsFor("/r1");
  // With redirects off, the first 301 is returned unchanged: its body, its relative Location as
  // written and its cookie.
  kept.disableRedirects = true;
  EXPECT_EQ(httpRequest(kept), "moved");
  EXPECT_EQ(kept.statusText, "301 Moved Permanently");
  EXPECT_EQ(kept.redirectLocation, "/r2");
  EXPECT_EQ(kept.returnedCookies, "s=1");
}

TEST(Redirects, MethodBodyCookiesAndCredentialsOnTheWay) {
  ScriptedServer& server = sharedServer();
  ScriptedServer other;
  other.script("/elsewhere", response("200 OK", "", "other"));
  server.script("/see-other", redirectTo("303 See Other", "/target"));
  server.script("/temporary", redirectTo("307 Temporary Redirect", "/target"));
  server.script("/set-and-move", redirectTo("302 Found", "/target", "Set-Cookie: chain=1; Path=/\r\n"));
  server.script("/to-other", redirectTo("302 Found", other.url("/elsewhere")));
  server.script("/target", response("200 OK", "", "done"));

  // The shared server keeps requests from earlier tests, so the indices below count from this
  // baseline.
  const std::size_t before = server.requests().size();
  HttpRequestArgs post = argsFor("/see-other");
  post.method = kMethodPost;
  post.postText = "k=v";
  httpRequest(post);
  HttpRequestArgs kept = argsFor("/temporary");
  kept.method = kMethodPost;
  kept.postText = "k=v";
  httpRequest(kept);
  HttpRequestArgs withCookies = argsFor("/set-and-move");
  withCookies.submittedCookies = "";
  httpRequest(withCookies);
  HttpRequestArgs withoutCookies = argsFor("/set-and-move");
  httpRequest(withoutCookies);
  const std::vector<std::string> requests = requestsSince(server, before);
  // Each of the four calls makes two requests, a redirect and then /target, so the odd indices are
  // the follow-ups: 1 after the 303, 3 after the 307, and 5 and 7 after the two /set-and-move
  // calls.
  ASSERT_EQ(requests.size(), 8u);
  // A 303 turns the POST into a GET and drops its body, while the 307 at index 3 keeps both.
  EXPECT_EQ(requestLineOf(requests[1]), "GET /target HTTP/1.1");
  EXPECT_EQ(testing::bodyPart(requests[1]), "");
  EXPECT_EQ(requestLineOf(requests[3]), "POST /target HTTP/1.1");
  EXPECT_EQ(testing::bodyPart(requests[3]), "k=v");
  // withCookies differs from withoutCookies only in assigning submittedCookies, and only
  // withCookies carries the chain's Set-Cookie on to /target.
  EXPECT_NE(headPart(requests[5]).find("Cookie: chain=1\r\n"), std::string::npos);
  EXPECT_EQ(headPart(requests[7]).find("Cookie"), std::string::npos);
  EXPECT_EQ(withCookies.submittedCookies, "");  // the last response set nothing

  // Credentials stay with the origin the caller named.
  HttpRequestArgs credentials = argsFor("/to-other");
  credentials.user = "tester";
  credentials.password = "secret";
  EXPECT_EQ(httpRequest(credentials), "other");
  // The first hop, on the origin the caller named, carries Basic credentials; the redirect target
  // on the other server gets none.
  EXPECT_NE(server.requests().back().find("Authorization: Basic"), std::string::npos);
  EXPECT_EQ(other.requests().back().find("Authorization"), std::string::npos);

  // The caller's Cookie line goes to the host first asked, or to the
  // caller's cookie domains, and to no other host along the way.
  server.script("/to-localhost",
                redirectTo("302 Found", "http://localhost:" + std::to_string(other.port()) + "/elsewhere"));
  for (const bool localhostNamed : {false, true}) {
    HttpRequestArgs cookies = argsFor("/to-localhost");
    cookies.submittedCookies = "k=1";
    // Only in the second pass is the redirect's host among the cookie domains, and it is written
    // in upper case, so the match must ignore case for the test to pass.
    if (localhostNamed) cookies.cookieDomains = {"127.0.0.1", "LOCALHOST"};
    EXPECT_EQ(httpRequest(cookies), "other");
    EXPECT_NE(server.requests().back().find("Cookie: k=1\r\n"), std::string::npos);
    // The first host always gets the caller's cookie; the host reached by the redirect gets it
    // only in the pass that names it.
    EXPECT_EQ(other.requests().back().find("Cookie") != std::string::npos, localhostNamed);
  }
}

TEST(Redirects, TenAreFollowedAndAnEleventhFails) {
  ScriptedServer& server = sharedServer();
  for (int hop = 0; hop <= 11; ++hop) {
    server.script("/hop" + std::to_string(hop), redirectTo("302 Found", "/hop" + std::to_string(hop + 1)));
  }
  // Reaching /hop10 from /hop0 takes exactly ten redirects, the most that are followed.
  server.script("/hop10", response("200 OK", "", "ten"));
  HttpRequestArgs ten = argsFor("/hop0");
  EXPECT_EQ(httpRequest(ten), "ten");
  // Now /hop10 redirects too, so /hop11 would be the eleventh redirect; the request fails with an
  // empty body and kNoResponse instead of returning "eleven".
  server.script("/hop10", redirectTo("302 Found", "/hop11"));
  server.script("/hop11", response("200 OK", "", "eleven"));
  HttpRequestArgs eleven = argsFor("/hop0");
  EXPECT_EQ(httpRequest(eleven), "");
  EXPECT_EQ(eleven.statusText, kNoResponse);
}

// Every test of the suite shares one test authority and one TLS server holding its certificate;
// the static suite hooks build them once and free them in reverse order, server before authority.
class SecurePath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    authority_ = new TestAuthority;
    secure_ = new ScriptedServer(authority_->certificate(), authority_->key());
  }
  static void TearDownTestSuite() {
    delete secure_;
    delete authority_;
  }
  static TestAuthority* authority_;
  static ScriptedServer* secure_;
};

TestAuthority* SecurePath::authority_ = nullptr;
ScriptedServer* SecurePath::secure_ = nullptr;

TEST_F(SecurePath, TheSystemsAuthoritiesRefuseTheTestOne) {
  if (!testing::systemAuthoritiesChecked()) {
    GTEST_SKIP() << "under Wine, HTTPS checks no certificate without a PEM file";
  }
  secure_->script("/page", response("200 OK", "", "secure"));
  HttpRequestArgs untrusted;
  untrusted.url = Text(secure_->url("/page"));
  // With no ScopedTrustedAuthorities in force the system's authorities apply, and they do not
  // include the test one, so the request fails before any response.
  EXPECT_EQ(httpRequest(untrusted), "");
  EXPECT_EQ(untrusted.statusText, kSendFailed);
}

TEST_F(SecurePath, OnlyATrustedCertificateIsAccepted) {
  secure_->script("/page", response("200 OK", "", "secure"));
  {
    const TestAuthority stranger;
    // This trust lasts until the block closes; the server's certificate is not from this stranger
    // authority, so it is refused.
    const ScopedTrustedAuthorities trustStranger(stranger.authority().string());
    HttpRequestArgs untrusted;
    untrusted.url = Text(secure_->url("/page"));
    EXPECT_EQ(httpRequest(untrusted), "");
    EXPECT_EQ(untrusted.statusText, kSendFailed);
    EXPECT_EQ(untrusted.exchange.end, ExchangeEnd::refused) << "asking again cannot help";
  }

  const ScopedTrustedAuthorities trust(authority_->authority().string());
  HttpRequestArgs trusted;
  trusted.url = Text(secure_->url("/page"));
  EXPECT_EQ(httpRequest(trusted), "secure");
  EXPECT_EQ(trusted.statusText, "200 OK");
}

TEST_F(SecurePath, UpToHttpsIsFollowedDownToHttpIsNot) {
  const ScopedTrustedAuthorities trust(authority_->authority().string());
  secure_->script("/page", response("200 OK", "", "secure"));
  secure_->script("/down", redirectTo("302 Found", sharedServer().url("/plain")));
  sharedServer().script("/plain", response("200 OK", "", "plain"));
  sharedServer().script("/up", redirectTo("302 Found", secure_->url("/page")));

  HttpRequestArgs up = argsFor("/up");
  EXPECT_EQ(httpRequest(up), "secure");
  HttpRequestArgs down;
  down.url = Text(secure_->url("/down"));
  // HTTPS to plain HTTP is not followed: the 302 comes back with its body and Location, and
  // isWorthRetrying reports that repeating it would not help.
  EXPECT_EQ(httpRequest(down), "moved");
  EXPECT_EQ(down.statusText, "302 Found");
  EXPECT_EQ(down.redirectLocation.bytes(), sharedServer().url("/plain"));
  EXPECT_FALSE(isWorthRetrying(down.exchange));
}

TEST_F(SecurePath, ProxyRulesPerScheme) {
  const ScopedTrustedAuthorities trust(authority_->authority().string());
  secure_->script("/page", response("200 OK", "", "secure"));
  sharedServer().script("/plain", response("200 OK", "", "plain"));
  sharedServer().script("/up", redirectTo("302 Found", secure_->url("/page")));
  const Tinyproxy proxy;
  const Tinyproxy noTunnels({}, {}, false);
  const testing::ReservedPort nothingListens;
  // A reserved port that nothing listens on gives a proxy address that cannot be reached.
  const std::string deadProxy = "127.0.0.1:" + std::to_string(nothingListens.number());

  HttpRequestArgs plain = argsFor("/plain");
  plain.proxyAddress = Text(proxy.address());
  EXPECT_EQ(httpRequest(plain), "plain");
  // The proxy leaves its name in the forwarded request, so finding "(tinyproxy/" shows the request
  // went through it.
  EXPECT_NE(sharedServer().requests().back().find("(tinyproxy/"), std::string::npos);

  HttpRequestArgs secure;
  secure.url = Text(secure_->url("/page"));
  secure.proxyAddress = Text(proxy.address());
  EXPECT_EQ(httpRequest(secure), "secure");

  for (const std::string& url : {sharedServer().url("/plain"), secure_->url("/page")}) {
    HttpRequestArgs dead;
    dead.url = Text(url);
    dead.proxyAddress = Text(deadProxy);
    // A dead proxy fails both schemes with kSendFailed rather than falling back to a direct
    // connection.
    EXPECT_EQ(httpRequest(dead), "") << url;
    EXPECT_EQ(dead.statusText, kSendFailed) << url;
  }

  // A plain-HTTP request uses the proxy for plain HTTP only: the redirect to
  // HTTPS goes direct, past a proxy that would refuse to tunnel it.
  HttpRequestArgs up = argsFor("/up");
  up.proxyAddress = Text(noTunnels.address());
  EXPECT_EQ(httpRequest(up), "secure");
  HttpRequestArgs refused;
  refused.url = Text(secure_->url("/page"));
  refused.proxyAddress = Text(noTunnels.address());
  // Asked for HTTPS directly, the request goes through the same proxy, so it gets no body.
  EXPECT_EQ(httpRequest(refused), "");
}

TEST(Revocation, AnUnreachableRevocationListDoesNotFailHttps) {
  // Schannel checks revocation (Windows, Wine): offline, it goes on as browsers do.
  const testing::ReservedPort nothingListens;
  // The authority's certificates name a revocation list on a port where nothing listens, so no
  // revocation check can reach it.
  const TestAuthority authority("http://127.0.0.1:" + std::to_string(nothingListens.number()) + "/ca.crl");
  const ScriptedServer server(authority.certificate(), authority.key());
  server.script("/page", response("200 OK", "", "secure"));
  const ScopedTrustedAuthorities trust(authority.authority().string());
  HttpRequestArgs args;
  args.url = Text(server.url("/page"));
  EXPECT_EQ(httpRequest(args), "secure") << args.statusText;
}

TEST(Proxy, BasicCredentialsOnlyWhenBothHalvesAreGiven) {
  sharedServer().script("/plain", response("200 OK", "", "plain"));
  const Tinyproxy proxy("proxyuser", "proxypass");
  struct Case {
    Text user;
    Text password;
    Text status;
  };
  // A user alone, or nothing at all, gets 407 because no credentials are sent; only the full,
  // right pair reaches the server's 200.
  const Case cases[] = {
      {"", "", "407 Proxy Authentication Required"},
      {"proxyuser", "", "407 Proxy Authentication Required"},
      {"proxyuser", "wrong", "401 Unauthorized"},  // tinyproxy's answer to wrong ones
      {"proxyuser", "proxypass", "200 OK"},
  };
  for (const Case& c : cases) {
    HttpRequestArgs args = argsFor("/plain");
    args.proxyAddress = Text(proxy.address());
    args.proxyUser = c.user;
    args.proxyPassword = c.password;
    httpRequest(args);
    EXPECT_EQ(args.statusText, c.status) << c.user << ":" << c.password;
  }
}

}  // namespace
}  // namespace pindlewick
