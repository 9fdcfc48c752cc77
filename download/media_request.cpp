/*
 * Builds what each connection of a download sends and reads. mediaRequestHeaders merges the fixed
 * head lines with the caller's and the range lines. configureMediaRequest sets up one GET on an
 * easy handle, with a callback that consults the TlsGuard before every request, redirects
 * included. The TlsGuard and the header list must outlive curl_easy_perform. After the head has
 * arrived, announcedLength, headerField and validatorOf read the final answer, and validatorOf
 * supplies the text later sent as If-Range.
 */
#include "download/media_request.h"

#include <algorithm>
#include <cctype>

#include "http/exchange.h"

namespace pindlewick {
namespace {

constexpr std::string_view kFixedHeaders[] = {
    "Accept: */*",
    "Accept-Language: zh-cn",
    "Accept-Encoding: gzip, deflate",
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)",
    // Ask every cache on the way for a fresh copy.
    "Pragma: no-cache",
};

bool namesHeader(std::string_view line, std::string_view header) {
  const std::string_view name = header.substr(0, header.find(':') + 1);
  return line.size() >= name.size() && std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// Called before every request, the redirected ones included.
int onRequest(void* user, char*, char*, int, int) noexcept {
  // user is the TlsGuard passed as CURLOPT_PREREQDATA. CURL_PREREQFUNC_ABORT makes libcurl end the
  // transfer without sending that request.
  auto& guard = *static_cast<TlsGuard*>(user);
  return curl::leavesTls(guard.easy, guard.tlsSeen) ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

}  // namespace

curl::HeaderList mediaRequestHeaders(const std::vector<std::string>& callers,
                                     const std::vector<std::string>& rangeLines) {
  curl::HeaderList headers;
  for (std::string_view fixed : kFixedHeaders) {
    const bool replaced = std::any_of(callers.begin(), callers.end(),
                                      [&](const std::string& line) { return namesHeader(line, fixed); });
    // Copied into a std::string because a string_view need not end in a null, and appendHeader
    // takes a C string.
    if (!replaced) curl::appendHeader(headers, std::string(fixed).c_str());
  }
  for (const std::string& line : callers) curl::appendHeader(headers, line.c_str());
  for (const std::string& line : rangeLines) curl::appendHeader(headers, line.c_str());
  return headers;
}

bool configureMediaRequest(CURL* easy, const Text& url, curl_slist* headers, TlsGuard& guard,
                           const curl::TransferCallbacks& callbacks, curl::StallWatch& stallWatch,
                           std::chrono::milliseconds connectLimit) {
  // onRequest reads the handle from the guard during the transfer, so it must be set before
  // curl_easy_perform runs.
  guard.easy = easy;
  // Every setopt is evaluated as an argument before allSet judges them. Because of &&, the proxy
  // and shared options are set only when these succeed.
  return curl::allSet(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()),
                      curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
                      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L),
                      curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects)),
                      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers),
                      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectLimit.count())),
                      curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onRequest),
                      curl_easy_setopt(easy, CURLOPT_PREREQDATA, &guard)) &&
         curl::setProxyFor(easy, url.c_str()) &&
         curl::setSharedOptions(easy, kReceiveBufferSize, callbacks, stallWatch);
}

std::optional<std::int64_t> announcedLength(CURL* easy) {
  // Starts at -1 so that a failed getinfo also yields nothing. libcurl itself reports -1 when the
  // head gave no length.
  curl_off_t length = -1;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  return length >= 0 ? std::optional<std::int64_t>(length) : std::nullopt;
}

std::string_view headerField(CURL* easy, const char* name) {
  curl_header* field = nullptr;
  // Request index -1 selects the last request, so after redirects this is the final answer. The
  // view returned borrows libcurl's storage.
  if (curl_easy_header(easy, name, 0, CURLH_HEADER, -1, &field) != CURLHE_OK) return {};
  return field->value;
}

std::string validatorOf(CURL* easy) {
  const std::string_view etag = headerField(easy, "ETag");
  // The ETag is copied before the second lookup, which could replace the storage it points into.
  // Example: W/"x" is weak and falls through to Last-Modified; with neither field present, the
  // result is "".
  if (!etag.empty() && !etag.starts_with("W/")) return std::string(etag);
  return std::string(headerField(easy, "Last-Modified"));
}

}  // namespace pindlewick
