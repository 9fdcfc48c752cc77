// What the HTTP request and the file download both do with a libcurl
// transfer: watching for stalls, reading response heads, judging redirects
// and failures. Each decision is taken from libcurl's own information where
// libcurl knows it. Internal: no public header of the core includes it.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "http/exchange.h"

namespace pindlewick::curl {

// True when libcurl took every option.
template <typename... Codes>
bool allSet(Codes... codes) {
  return ((codes == CURLE_OK) && ...);
}

// Ends a transfer in which no byte has moved, either way, for its limit.
// While the connection is still being made, the connect limit applies instead.
class StallWatch {
 public:
  explicit StallWatch(std::chrono::milliseconds limit) : limit_(limit) {}

  // Installs the watch on the handle; it must outlive the transfer.
  bool watch(CURL* handle);
  // Starts counting afresh, for the next transfer on the same handle.
  void restart();
  // Whether the watch ended the transfer.
  bool fired() const { return fired_; }
  // Ends the transfer too, at a tick on which abandon says so (another
  // connection of the same download stopped it, or it is too slow to keep).
  void abandonWhen(std::function<bool()> abandon) { abandon_ = std::move(abandon); }

 private:
  static int onTick(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) noexcept;

  using Clock = std::chrono::steady_clock;
  CURL* handle_ = nullptr;
  std::chrono::milliseconds limit_;
  Clock::time_point lastMove_ = Clock::now();
  curl_off_t bytesMoved_ = 0;
  bool fired_ = false;
  std::function<bool()> abandon_;
};

// The callbacks of one transfer and the object they are handed.
struct TransferCallbacks {
  curl_write_callback onHeadLine;
  curl_write_callback onBody;
  void* data;
};

// What every transfer here shares: HTTP/1.1 over http and https only, no
// signals, bodies stored as they arrive (never decoded), a proxy's CONNECT
// answers kept out of the heads, certificate revocation checked where the
// checker can be reached, the receive buffer, the callbacks, the trusted
// authorities in force and the stall watch.
bool setSharedOptions(CURL* handle, long receiveBufferSize, const TransferCallbacks& callbacks,
                      StallWatch& stallWatch);

// The proxy of the process's policy (http/proxy.h) for a transfer to url.
bool setProxyFor(CURL* handle, std::string_view url);

// Reads response heads line by line as libcurl delivers them. Every status
// line starts a head afresh, so interim (1xx) answers and the heads of
// followed redirects drop out; lines after a complete head are trailers.
class HeadReader {
 public:
  // Feeds one line (with its line end); true when it completes a head that
  // is not interim. Throws std::bad_alloc when the line cannot be kept.
  bool feed(CURL* handle, std::string_view line);

  bool complete() const { return complete_; }
  // The latest head, each line ended by CR LF, the blank line included.
  const std::string& raw() const { return raw_; }
  void clear();

 private:
  std::string raw_;
  bool complete_ = false;
};

long responseStatus(CURL* handle);

// Whether the request about to go out would leave TLS for plain HTTP after an
// earlier one of the same exchange went over TLS. Call before each request.
bool leavesTls(CURL* handle, bool& tlsSeen);

// How a transfer ended, in the vocabulary of http/exchange.h, from libcurl's
// code, the head as read, and whether the stall watch ended it. Any other
// callback that aborts the transfer is the guard against leaving TLS. A
// write callback that refused data after a complete head stopped the body on
// purpose: the answer was judged by that head.
Exchange exchangeOf(CURL* handle, CURLcode code, const HeadReader& head, const StallWatch& stallWatch);

}  // namespace pindlewick::curl
