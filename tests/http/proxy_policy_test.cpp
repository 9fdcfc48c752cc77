// One proxy policy for the requests and the downloads: the environment's
// variables, the system's setting, or the command line's choice, through
// tinyproxy on loopback. The shared server records each request as it
// arrived, so tinyproxy's Via line tells which went through it.
#include <gtest/gtest.h>

#include "download/download.h"
#include "http/proxy.h"
#include "http/proxy_decision.h"
#include "tests/http/http_test_support.h"
#include "tests/support/recording_listener.h"

namespace pindlewick {
namespace {

using testing::argsFor;
using testing::response;
using testing::sharedServer;
using testing::Tinyproxy;

constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                           "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

class ProxyPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    clearVariables();
    sharedServer().script("/answer", response("200 OK", "", "answer"));
    sharedServer().script("/media.mp4", response("200 OK", "", "media"));
  }
  void TearDown() override { clearVariables(); }

  static void clearVariables() {
    for (const char* name : kProxyVariables) testing::setEnvironmentVariable(name, nullptr);
  }

  static bool lastRequestWentThroughTinyproxy() {
    return sharedServer().requests().back().find("(tinyproxy/") != std::string::npos;
  }

  // The request and the download each reached the server; true for each
  // that came through tinyproxy.
  std::pair<bool, bool> throughTinyproxy() const {
    HttpRequestArgs args = argsFor("/answer");
    EXPECT_EQ(httpRequest(args), "answer");
    const bool request = lastRequestWentThroughTinyproxy();
    testing::RecordingListener listener;
    EXPECT_TRUE(downloadFile(Text(sharedServer().url("/media.mp4")), TargetFile{scratch_.path() / "media.mp4"}, listener)
                    .succeeded());
    return {request, lastRequestWentThroughTinyproxy()};
  }

  const Tinyproxy proxy_;
  const std::string proxyUrl_ = "http://" + proxy_.address();
  const testing::ReservedPort nothingListens_;
  const std::string deadProxy_ = "http://127.0.0.1:" + std::to_string(nothingListens_.number());
  testing::TempDir scratch_;
};

constexpr std::pair<bool, bool> kBothThroughTheProxy{true, true};
constexpr std::pair<bool, bool> kBothDirect{false, false};

TEST_F(ProxyPolicy, RequestsAndDownloadsFollowTheEnvironmentsProxyAndItsExceptions) {
  EXPECT_EQ(throughTinyproxy(), kBothDirect);
  testing::setEnvironmentVariable("http_proxy", proxyUrl_.c_str());
  EXPECT_EQ(throughTinyproxy(), kBothThroughTheProxy);
  testing::setEnvironmentVariable("no_proxy", "127.0.0.1");
  EXPECT_EQ(throughTinyproxy(), kBothDirect);
}

TEST_F(ProxyPolicy, AProxyChosenOrNoneChosenOverridesTheEnvironment) {
  testing::setEnvironmentVariable("http_proxy", deadProxy_.c_str());
  testing::setEnvironmentVariable("no_proxy", "127.0.0.1");
  {
    const ScopedProxyChoice chosen({ProxyChoice::Kind::named, proxy_.address()});
    EXPECT_EQ(throughTinyproxy(), kBothThroughTheProxy);
  }
  testing::setEnvironmentVariable("http_proxy", proxyUrl_.c_str());
  testing::setEnvironmentVariable("no_proxy", nullptr);
  const ScopedProxyChoice none({ProxyChoice::Kind::none, ""});
  EXPECT_EQ(throughTinyproxy(), kBothDirect);
}

TEST(ProxyDecision, TheChoiceThenTheEnvironmentThenTheSystemsSetting) {
  using Kind = ProxyChoice::Kind;
  const ProxyChoice surroundings;
  const SystemProxySetting oneForAll{"proxy.lan:8080", "<local>;*.example.com;10.*;192.168.1.*;intra;*foo*"};
  const SystemProxySetting perScheme{"ftp=f:21; HTTP=h:80;https=s:443", ""};
  struct Case {
    ProxyChoice choice;
    bool environment;
    std::optional<SystemProxySetting> system;
    std::string_view scheme;
    ProxyOptions options;
  };
  const Case cases[] = {
      {{Kind::named, "http://p:3128"}, true, oneForAll, "https", {"http://p:3128", ""}},
      {{Kind::none, ""}, true, oneForAll, "http", {"", ""}},
      // libcurl reads the environment itself, for every hop.
      {surroundings, true, oneForAll, "http", {std::nullopt, std::nullopt}},
      {surroundings, false, std::nullopt, "http", {"", ""}},
      {surroundings, false, oneForAll, "https",
       {"proxy.lan:8080", "example.com,10.0.0.0/8,192.168.1.0/24,intra"}},
      {surroundings, false, perScheme, "http", {"h:80", ""}},
      {surroundings, false, perScheme, "https", {"s:443", ""}},
      {surroundings, false, SystemProxySetting{"ftp=f:21", "*"}, "https", {"", "*"}},
  };
  for (const Case& c : cases) {
    const ProxyOptions options = proxyOptions(c.choice, c.environment, c.system, c.scheme);
    EXPECT_EQ(options.proxy, c.options.proxy) << c.scheme << " " << c.environment;
    EXPECT_EQ(options.noProxy, c.options.noProxy) << c.scheme << " " << c.environment;
  }
}

}  // namespace
}  // namespace pindlewick
