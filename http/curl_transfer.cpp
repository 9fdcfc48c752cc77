/*
 * Prepares libcurl easy handles, watches their transfers for stalls, assembles response heads from
 * header lines and turns libcurl's result codes into an Exchange. A caller sets options with
 * setSharedOptions, which also installs the StallWatch, and with setProxyFor. It feeds each header
 * line to HeadReader::feed and calls leavesTls before each request. After curl_easy_perform it
 * hands the code, the head and the watch to exchangeOf. The watch registers its own address as
 * progress data, so it must stay in place while the transfer runs.
 */
#include "http/curl_transfer.h"

#include <strings.h>

#include "http/curl_easy.h"
#include "http/proxy_decision.h"

namespace pindlewick::curl {
namespace {

// Strips every trailing CR and LF, so "HTTP/1.1 200 OK\r\n" and "...OK\n" give the same text and a
// blank line gives an empty view.
std::string_view withoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

// The handle is kept so that onTick can ask libcurl for the pretransfer time; restart makes a
// reused watch count from now.
bool StallWatch::watch(CURL* handle) {
  handle_ = handle;
  restart();
  // libcurl leaves progress callbacks off until NOPROGRESS is 0; XFERINFODATA hands this to onTick
  // as self.
  return allSet(curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L),
                curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onTick),
                curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this));
}

void StallWatch::restart() {
  lastMove_ = Clock::now();
  bytesMoved_ = 0;
  fired_ = false;
}

// libcurl's own low-speed check averages over seconds and would stretch the
// limit; this one counts from the last byte.
int StallWatch::onTick(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) noexcept {
  // self is the pointer that watch registered with XFERINFODATA.
  auto& watch = *static_cast<StallWatch*>(self);
  // An abandon ends the transfer without setting fired_, so exchangeOf reports it as refused
  // rather than as a stall.
  if (watch.abandon_ && watch.abandon_()) return 1;
  curl_off_t connectedAfter = 0;
  // The pretransfer time stays 0 until the connection is ready, and while it is 0 the clock is
  // reset on every tick, so only the connect limit applies before that.
  curl_easy_getinfo(watch.handle_, CURLINFO_PRETRANSFER_TIME_T, &connectedAfter);
  const Clock::time_point now = Clock::now();
  // Any change in the bytes moved either way resets the clock. With a 30 s limit and bytes stuck
  // at 4096, the first tick at least 30 s after the last change aborts.
  if (connectedAfter == 0 || received + sent != watch.bytesMoved_) {
    watch.bytesMoved_ = received + sent;
    watch.lastMove_ = now;
    return 0;
  }
  // Recorded so that exchangeOf can tell a stall from any other callback abort.
  watch.fired_ = now - watch.lastMove_ >= watch.limit_;
  return watch.fired_ ? 1 : 0;
}

bool setSharedOptions(CURL* handle, long receiveBufferSize, const TransferCallbacks& callbacks,
                      StallWatch& stallWatch) {
  // allSet sees the result of every setopt, each argument being evaluated, and the watch is
  // installed only when all of them succeeded.
  return allSet(curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L),
                curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)),
                curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"),
                curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
                curl_easy_setopt(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L),
                // Schannel fails a certificate whose revocation list or
                // responder cannot be reached (offline, a firewall); browsers
                // go on, and so do we. Other TLS libraries ignore the flag.
                curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT)),
                curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, receiveBufferSize),
                curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, callbacks.onHeadLine),
                curl_easy_setopt(handle, CURLOPT_HEADERDATA, callbacks.data),
                curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, callbacks.onBody),
                curl_easy_setopt(handle, CURLOPT_WRITEDATA, callbacks.data),
                trustAuthoritiesInForce(handle)) &&
         stallWatch.watch(handle);
}

bool setProxyFor(CURL* handle, std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  const std::string_view scheme = url.substr(0, schemeEnd == std::string_view::npos ? 0 : schemeEnd);
  const ProxyOptions options =
      proxyOptions(proxyChoiceInForce(), environmentNamesProxy(), systemProxySetting(), scheme);
  // A null option leaves libcurl to read the environment's variables.
  return allSet(curl_easy_setopt(handle, CURLOPT_PROXY, options.proxy ? options.proxy->c_str() : nullptr),
                curl_easy_setopt(handle, CURLOPT_NOPROXY, options.noProxy ? options.noProxy->c_str() : nullptr));
}

bool HeadReader::feed(CURL* handle, std::string_view line) {
  const std::string_view content = withoutLineEnd(line);
  // A status line starts a fresh head, dropping interim 1xx heads and the heads of followed
  // redirects.
  if (content.starts_with("HTTP/")) {
    clear();
  } else if (complete_) {
    return false;
  }
  raw_.append(content);
  // Each line is stored with CR LF, whatever line end it arrived with.
  raw_.append("\r\n");
  if (!content.empty()) return false;
  // Only a blank line can complete a head. A 100 answer leaves it incomplete, so the next status
  // line starts over.
  complete_ = responseStatus(handle) >= 200;
  return complete_;
}

void HeadReader::clear() {
  raw_.clear();
  complete_ = false;
}

// Stays 0 when libcurl writes no response code.
long responseStatus(CURL* handle) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// tlsSeen persists across the requests of one exchange. After https, a request over http returns
// true; http followed by https returns false twice.
bool leavesTls(CURL* handle, bool& tlsSeen) {
  const char* scheme = nullptr;
  curl_easy_getinfo(handle, CURLINFO_SCHEME, &scheme);
  // A missing scheme counts as not TLS.
  const bool tls = scheme != nullptr && ::strcasecmp(scheme, "https") == 0;
  if (tlsSeen && !tls) return true;
  tlsSeen = tlsSeen || tls;
  return false;
}

Exchange exchangeOf(CURL* handle, CURLcode code, const HeadReader& head, const StallWatch& stallWatch) {
  // A status is reported only from a complete head; otherwise it is 0.
  const long status = head.complete() ? responseStatus(handle) : 0;
  // A transfer broken after its head is cut, and one broken before it is noAnswer.
  const Exchange broken{head.complete() ? ExchangeEnd::cut : ExchangeEnd::noAnswer, status};
  switch (code) {
    case CURLE_OK:
      return {ExchangeEnd::whole, status};
    case CURLE_ABORTED_BY_CALLBACK:
      // A stall counts as broken; any other callback abort counts as refused.
      return stallWatch.fired() ? broken : Exchange{ExchangeEnd::refused, status};
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return broken;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return {ExchangeEnd::refused, status};
    case CURLE_WRITE_ERROR:
      // A refused write after a complete head means the body was stopped on purpose, so the answer
      // counts as whole. Otherwise the transfer falls through to failed.
      if (head.complete()) return {ExchangeEnd::whole, status};
      break;
    default:
      break;
  }
  // Every code not listed above ends as failed.
  return {ExchangeEnd::failed, status};
}

}  // namespace pindlewick::curl
