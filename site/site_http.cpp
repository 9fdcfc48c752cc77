#include "site/site_http.h"

#include "http/http_request.h"
#include "site/address.h"
#include "site/percent_encoding.h"

namespace pindlewick::site {
namespace {

// An API answer is a few kilobytes; the view of a video with many parts a
// few hundred.
constexpr std::size_t kAnswerLimit = 16 * 1024 * 1024;

constexpr std::string_view kSiteDomain = "bilibili.com";

// What httpRequest would send on its own (an old browser, GBK and no
// compression it could undo) replaced by what a browser on the site sends.
std::string apiHeaders() {
  return "User-Agent: " + std::string(kBrowserUserAgent) +
         "\r\nAccept: application/json, text/plain, */*"
         "\r\nAccept-Encoding: identity"
         "\r\nAccept-Language: zh-CN,zh;q=0.9"
         "\r\nReferer: " + std::string(kSiteReferer) +
         "\r\nOrigin: " + std::string(kSiteOrigin);
}

HttpRequestArgs getRequest(std::string_view url, int timeoutSeconds) {
  HttpRequestArgs args;
  // Both are ASCII, which code page 936 keeps as it is.
  args.url = Text(asciiUrl(url));
  args.extraHeaders = Text(apiHeaders());
  args.bodyLimit = kAnswerLimit;
  args.timeoutSeconds = timeoutSeconds;
  return args;
}

// The hosts the site's cookies belong to: the site's own with its
// subdomains, and the API's (a mirror's, a test's); never another host a
// redirect leads to.
std::vector<std::string> cookieDomainsOf(std::string_view apiUrl) {
  return {std::string(kSiteDomain), hostOf(apiUrl)};
}

}  // namespace

std::string asciiUrl(std::string_view url) {
  return percentEncoded(url, [](unsigned char byte) { return byte > 0x20 && byte < 0x7F; });
}

// The exchange with the cookie text, which goes to the site's hosts alone.
SiteReply exchange(HttpRequestArgs& args, std::string_view url, const std::string& cookies) {
  // Printable ASCII only (the callers drop other values): the same in code page 936.
  if (!cookies.empty()) args.submittedCookies = Text(cookies);
  args.cookieDomains = cookieDomainsOf(url);
  httpRequest(args);
  // An answer cut short is no answer.
  return {arrivedWhole(args.exchange), static_cast<int>(args.statusCode),
          std::string(args.responseBytes.begin(), args.responseBytes.end()), isWorthRetrying(args.exchange),
          args.returnedHeaders.bytes()};
}

SiteReply fetchApi(const std::string& url, const std::string& cookies, int timeoutSeconds) {
  HttpRequestArgs args = getRequest(url, timeoutSeconds);
  return exchange(args, url, cookies);
}

SiteReply postForm(const std::string& url, std::string_view form, const std::string& cookies, int timeoutSeconds) {
  HttpRequestArgs args = getRequest(url, timeoutSeconds);
  args.method = kMethodPost;
  args.postText = Text(std::string(form));
  return exchange(args, url, cookies);
}

std::optional<std::string> fetchRedirect(const std::string& url, int timeoutSeconds) {
  HttpRequestArgs args = getRequest(url, timeoutSeconds);
  args.disableRedirects = true;
  httpRequest(args);
  if (!isRedirectStatus(args.statusCode) || args.redirectLocation.empty()) {
    return std::nullopt;
  }
  return resolveLocation(url, args.redirectLocation.bytes());
}

std::vector<std::string> cdnHeaders() {
  return {"Referer: " + std::string(kSiteReferer), "User-Agent: " + std::string(kBrowserUserAgent)};
}

}  // namespace pindlewick::site
