#include "http/http_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "tests/http/http_test_support.h"

namespace pindlewick {
namespace {

using testing::argsFor;
using testing::bodyPart;
using testing::headPart;
using testing::kNoResponse;
using testing::kReadFailed;
using testing::kSendFailed;
using testing::kUrlFailed;
using testing::response;
using testing::sharedServer;

const std::string kUserAgentLine =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n";
const std::string kDefaultLines = kUserAgentLine +
                           "Accept: text/html, application/xhtml+xml, */*\r\n"
                           "Accept-Encoding: gbk, GB2312\r\n"
                           "Accept-Language: zh-cn\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\n"
                           "Cache-Control: no-cache\r\n";

std::string hostLine() { return "Host: 127.0.0.1:" + std::to_string(sharedServer().port()) + "\r\n"; }

// Performs the request and returns what reached the server.
std::string sent(HttpRequestArgs& args) {
  const std::size_t before = sharedServer().requests().size();
  httpRequest(args);
  const std::vector<std::string> requests = sharedServer().requests();
  return requests.size() > before ? requests.back() : std::string();
}

TEST(HttpRequest, ParseServiceRequestArrivesByteForByte) {
  sharedServer().script("/api/bilibili/", response("200 OK", "Content-Type: text/html\r\n", "<html>ok</html>"));
  HttpRequestArgs args;
  args.url = Text(sharedServer().url("/api/bilibili/"));
  args.method = kMethodPost;
  args.postText = "bilibiliurl=https%3A%2F%2Fwww.bilibili.com%2Fvideo%2FBV1%3Fp%3D3&zengqiang=true";
  const std::string request = sent(args);
  EXPECT_EQ(request, "POST /api/bilibili/ HTTP/1.1\r\n" + hostLine() + kDefaultLines +
                         "Content-Length: " + std::to_string(args.postText.size()) + "\r\n\r\n" + args.postText.bytes());
  HttpRequestArgs again = args;
  EXPECT_EQ(httpRequest(again), "<html>ok</html>");
  EXPECT_EQ(again.statusText, "200 OK");
}

struct SentCase {
  const char* name;
  std::function<void(HttpRequestArgs&)> adjust;
  std::string requestLine;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST(HttpRequest, WhatReachesTheServer) {
  sharedServer().script("/echo", response("200 OK", "", "ok"));
  sharedServer().script("/a/b", response("200 OK", "", "ok"));
  sharedServer().script("/", response("200 OK", "", "ok"));
  const std::string port = std::to_string(sharedServer().port());
  const SentCase cases[] = {
      {"method 7 is GET", [](auto& a) { a.method = 7; }, "GET /echo HTTP/1.1", {kDefaultLines}, {"Content-Length"}},
      {"method -1 is GET", [](auto& a) { a.method = -1; }, "GET /echo HTTP/1.1", {}, {}},
      {"HEAD", [](auto& a) { a.method = kMethodHead; }, "HEAD /echo HTTP/1.1", {}, {}},
      {"PUT with body", [](auto& a) { a.method = kMethodPut; a.postText = "x=1"; },
       "PUT /echo HTTP/1.1", {"Content-Length: 3\r\n"}, {}},
      {"empty POST", [](auto& a) { a.method = kMethodPost; }, "POST /echo HTTP/1.1", {"Content-Length: 0\r\n"}, {}},
      {"path and query", [&](auto& a) { a.url = Text("http://127.0.0.1:" + port + "/a/b?x=1#frag"); },
       "GET /a/b?x=1 HTTP/1.1", {}, {}},
      {"no path drops the query", [&](auto& a) { a.url = Text("http://127.0.0.1:" + port + "?x=1"); },
       "GET / HTTP/1.1", {}, {}},
      {"URL credentials play no role", [&](auto& a) { a.url = Text("http://u:p@127.0.0.1:" + port + "/echo"); },
       "GET /echo HTTP/1.1", {}, {"Authorization"}},
      {"lower-case user-agent", [](auto& a) { a.extraHeaders = "user-agent: x"; }, "GET /echo HTTP/1.1",
       {"user-agent: x\r\nAccept: "}, {"User-Agent: Mozilla"}},
      {"lower-case content-type", [](auto& a) { a.extraHeaders = "content-type: x"; }, "GET /echo HTTP/1.1",
       {"content-type: x\r\n", "Content-Type: application/x-www-form-urlencoded\r\n"}, {}},
      {"X-Accept hides Accept", [](auto& a) { a.extraHeaders = "X-Accept: y"; }, "GET /echo HTTP/1.1",
       {"X-Accept: y\r\n"}, {"\r\nAccept:"}},
      {"X-Content-Type on POST", [](auto& a) { a.extraHeaders = "X-Content-Type: y"; a.method = kMethodPost; },
       "POST /echo HTTP/1.1", {"X-Content-Type: y\r\n"}, {"\r\nContent-Type:"}},
      {"two caller lines", [](auto& a) { a.extraHeaders = "X-One: 1\r\nX-Two: 2"; }, "GET /echo HTTP/1.1",
       {hostLine() + "X-One: 1\r\nX-Two: 2\r\n" + kUserAgentLine}, {}},
      {"cookies given", [](auto& a) { a.submittedCookies = "a=1"; }, "GET /echo HTTP/1.1",
       {"Cache-Control: no-cache\r\nCookie: a=1\r\n"}, {}},
      {"cookies given empty", [](auto& a) { a.submittedCookies = ""; }, "GET /echo HTTP/1.1", {}, {"Cookie"}},
      {"caller's cookie line wins", [](auto& a) { a.submittedCookies = "a=1"; a.extraHeaders = "Cookie: z=9"; },
       "GET /echo HTTP/1.1", {"Cookie: z=9\r\n"}, {"a=1"}},
      {"server credentials", [](auto& a) { a.user = "tester"; a.password = "secret"; }, "GET /echo HTTP/1.1",
       {"Authorization: Basic dGVzdGVyOnNlY3JldA==\r\n"}, {}},
      {"half credentials", [](auto& a) { a.user = "tester"; }, "GET /echo HTTP/1.1", {}, {"Authorization"}},
      {"large body, no Expect", [](auto& a) { a.method = kMethodPost; a.postText = Text(std::string(2 << 20, 'x')); },
       "POST /echo HTTP/1.1", {"Content-Length: 2097152\r\n"}, {"Expect"}},
  };
  for (const SentCase& c : cases) {
    HttpRequestArgs args = argsFor("/echo");
    c.adjust(args);
    const std::string request = sent(args);
    const std::string head = headPart(request);
    EXPECT_EQ(head.substr(0, head.find("\r\n")), c.requestLine) << c.name;
    for (const std::string& text : c.present) {
      EXPECT_NE(head.find(text), std::string::npos) << c.name << ": " << text;
    }
    for (const std::string& text : c.absent) {
      EXPECT_EQ(head.find(text), std::string::npos) << c.name << ": " << text;
    }
    EXPECT_EQ(bodyPart(request), args.postText.bytes()) << c.name;
    EXPECT_EQ(args.statusText, "200 OK") << c.name;
  }
}

struct ReadCase {
  const char* name;
  std::string raw;
  Text result;
  Text status;
  std::string bytes;
  Text headers;  // "" when not checked
};

TEST(HttpRequest, WhatIsReadBack) {
  const ReadCase cases[] = {
      {"zero byte", response("200 OK", "", std::string("ab\0cd", 5)), "ab", "200 OK",
       std::string("ab\0cd", 5), ""},
      {"error status", response("404 Not Found", "", "gone"), "gone", "404 Not Found", "gone", ""},
      {"empty body", response("204 No Content", "", ""), "", "204 No Content", "", ""},
      {"interim response left out",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\nhi", "hi",
       "200 OK", "hi", "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\n"},
      {"bare line feeds", "HTTP/1.1 200 OK\nX-A: 1\nContent-Length: 2\n\nhi", "hi", "200 OK", "hi",
       "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\n"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n1\r\nc\r\n0\r\n\r\n",
       "abc", "200 OK", "abc", ""},
      {"encoded body kept", response("200 OK", "Content-Encoding: gzip\r\n", "\x1F\x8Bnot-really"),
       "\x1F\x8Bnot-really", "200 OK", "\x1F\x8Bnot-really", ""},
      {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx", "x", "200", "x", ""},
  };
  int index = 0;
  for (const ReadCase& c : cases) {
    const std::string path = "/read" + std::to_string(index++);
    sharedServer().script(path, c.raw);
    HttpRequestArgs args = argsFor(path);
    args.timeoutSeconds = 1;
    EXPECT_EQ(httpRequest(args), c.result) << c.name;
    EXPECT_EQ(args.statusText, c.status) << c.name;
    EXPECT_EQ(args.responseBytes, Bytes(c.bytes.begin(), c.bytes.end())) << c.name;
    EXPECT_TRUE(arrivedWhole(args.exchange)) << c.name;
    if (!c.headers.empty()) {
      EXPECT_EQ(args.returnedHeaders, c.headers) << c.name;
    }
  }
}

struct CutCase {
  const char* name;
  std::string url;
  Text status;  // "" where a reset may overtake the head, so either failure may be reported
  bool onlyTheResetTells = false;  // the answer is whole but for the reset
};

// An answer that did not arrive whole is no answer: nothing of it is kept,
// it fails with a numbered message, and asking again may help.
TEST(HttpRequest, AnAnswerThatDidNotArriveWholeIsAPassingFailure) {
  const testing::PatternServer pattern;
  sharedServer().script("/short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
  sharedServer().script("/stalls", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nslow", true);
  sharedServer().script("/unfinished-chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n");
  const CutCase cases[] = {
      {"fewer bytes than its length", sharedServer().url("/short"), kReadFailed},
      {"stalls mid-body", sharedServer().url("/stalls"), kReadFailed},
      {"chunked without its last chunk", sharedServer().url("/unfinished-chunks"), kReadFailed},
      {"reset mid-body", pattern.url("/bytes?size=5000&cut=3000&reset=1"), ""},
      {"reset with no length to compare", pattern.url("/bytes?size=5000&mode=close&cut=3000&reset=1"), "", true},
  };
  for (const CutCase& c : cases) {
    if (c.onlyTheResetTells && !testing::resetsReported()) continue;
    HttpRequestArgs args;
    args.url = Text(c.url);
    args.timeoutSeconds = 1;
    args.returnedHeaders = "h";
    args.responseBytes = {1};
    EXPECT_EQ(httpRequest(args), "") << c.name;
    if (!c.status.empty()) {
      EXPECT_EQ(args.statusText, c.status) << c.name;
    }
    EXPECT_NE(args.statusText, "200 OK") << c.name;
    EXPECT_EQ(args.returnedHeaders, "h") << c.name;
    EXPECT_EQ(args.responseBytes, Bytes{1}) << c.name;
    EXPECT_TRUE(isWorthRetrying(args.exchange)) << c.name;
  }
}

// A page that trickles in, a byte at a time, never stalls, yet it has an
// overall limit.
TEST(HttpRequest, ATricklingAnswerEndsAtTheOverallLimit) {
  const testing::PatternServer pattern;
  HttpRequestArgs args;
  args.url = Text(pattern.url("/trickle?size=40&every=100"));
  args.timeoutSeconds = 2;
  args.overallLimit = std::chrono::milliseconds(300);
  EXPECT_EQ(httpRequest(args), "");
  EXPECT_EQ(args.statusText, kReadFailed);
  EXPECT_TRUE(isWorthRetrying(args.exchange));
}

struct FailureCase {
  const char* name;
  std::string url;
  Text status;
};

TEST(HttpRequest, FailuresAreNumberedAndLeaveTheOutputs) {
  sharedServer().script("/silent", "", true);
  sharedServer().script("/to-ftp", response("302 Found", "Location: ftp://127.0.0.1/x\r\n", ""));
  const testing::ReservedPort nothingListens;
  const std::string closedPort = std::to_string(nothingListens.number());
  const FailureCase cases[] = {
      {"empty", "", kUrlFailed},
      {"no scheme", "127.0.0.1/x", kUrlFailed},
      {"other scheme", "ftp://127.0.0.1/x", kUrlFailed},
      {"no host", "http://", kUrlFailed},
      {"refused", "http://127.0.0.1:" + closedPort + "/", kSendFailed},
      {"never answers", sharedServer().url("/silent"), kNoResponse},
      {"redirect to another scheme", sharedServer().url("/to-ftp"), kNoResponse},
  };
  for (const FailureCase& c : cases) {
    HttpRequestArgs args;
    args.url = Text(c.url);
    args.timeoutSeconds = 1;
    args.returnedHeaders = "h";
    args.returnedCookies = "c=1";
    args.redirectLocation = "l";
    args.responseBytes = {1};
    EXPECT_EQ(httpRequest(args), "") << c.name;
    EXPECT_EQ(args.statusText, c.status) << c.name;
    EXPECT_EQ(args.returnedHeaders, "h") << c.name;
    EXPECT_EQ(args.returnedCookies, "c=1") << c.name;
    EXPECT_EQ(args.redirectLocation, "l") << c.name;
    EXPECT_EQ(args.responseBytes, Bytes{1}) << c.name;
  }
}

TEST(HttpRequest, CookiesOfTheResponseAndTheMerge) {
  sharedServer().script("/cookies", response("200 OK",
                                             "Set-Cookie: a=1; Path=/\r\nset-cookie: b=3; HttpOnly\r\n"
                                             "Set-Cookie2: d=4; Version=1\r\n",
                                             "ok"));
  HttpRequestArgs plain = argsFor("/cookies");
  httpRequest(plain);
  EXPECT_EQ(plain.returnedCookies, "a=1; b=3; ");
  EXPECT_NE(plain.returnedHeaders.find("\r\nSet-Cookie: b=3; HttpOnly\r\n"), Text::npos);

  HttpRequestArgs merged = argsFor("/cookies");
  merged.submittedCookies = "b=2; c=5";
  httpRequest(merged);
  EXPECT_EQ(merged.returnedCookies, "a=1; b=3; c=5");
  EXPECT_EQ(merged.submittedCookies, "a=1; b=3; c=5");

  HttpRequestArgs unmerged = argsFor("/cookies");
  unmerged.submittedCookies = "b=2";
  unmerged.autoMergeCookies = false;
  httpRequest(unmerged);
  EXPECT_EQ(unmerged.returnedCookies, "a=1; b=3; ");
  EXPECT_EQ(unmerged.submittedCookies, "b=2");
}

}  // namespace
}  // namespace pindlewick
