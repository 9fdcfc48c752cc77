// What every connection of a download does alike with its request: the head
// block it sends, libcurl's options, and the fields it reads off the answer.
// Internal to download/: no public header includes it.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/curl_easy.h"
#include "http/curl_transfer.h"
#include "text/text.h"

namespace pindlewick {

// What libcurl receives at once: few receives keep the system's work per
// byte low.
constexpr long kReceiveBufferSize = 512 * 1024;

// The most written at once: four of libcurl's pieces. A write per piece costs
// a third more system time; larger writes save little more and, where a
// virtual machine hands free memory back to its host, often cost more, as
// the page cache then takes memory in large blocks the host must supply
// afresh.
constexpr std::size_t kWriteSize = 4 * CURL_MAX_WRITE_SIZE;

// Runs a libcurl callback's work so that nothing is thrown through libcurl:
// what is thrown waits in transfer.thrown until the transfer has ended.
template <typename Transfer, typename Work>
std::size_t guarded(Transfer& transfer, Work work) noexcept {
  try {
    return work();
  } catch (...) {
    transfer.thrown = std::current_exception();
    return 0;
  }
}

// The fixed lines (but those a caller's line names), the caller's lines, then
// rangeLines (a Range and its If-Range).
curl::HeaderList mediaRequestHeaders(const std::vector<std::string>& callers,
                                     const std::vector<std::string>& rangeLines);

// Keeps a transfer from leaving TLS for plain HTTP on a redirect.
struct TlsGuard {
  CURL* easy = nullptr;
  bool tlsSeen = false;
};

// A GET of url with these headers, redirects followed, the process's proxy,
// the callbacks and the stall watch; false when libcurl refuses an option.
bool configureMediaRequest(CURL* easy, const Text& url, curl_slist* headers, TlsGuard& guard,
                           const curl::TransferCallbacks& callbacks, curl::StallWatch& stallWatch,
                           std::chrono::milliseconds connectLimit);

// The length libcurl read from the head, or nothing when the server sent none.
std::optional<std::int64_t> announcedLength(CURL* easy);
// A field of the final answer's head; "" when it has none.
std::string_view headerField(CURL* easy, const char* name);
// What the resource can be recognised by when a part is continued: its strong
// ETag (a weak one may not be used as If-Range), else its Last-Modified.
std::string validatorOf(CURL* easy);

}  // namespace pindlewick
