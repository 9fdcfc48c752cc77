// How an HTTP exchange ended: the one vocabulary in which httpRequest and
// downloadFile report it, and the one place that decides what an ending
// means: whether the answer arrived whole, and whether asking again may help.
#pragma once

namespace pindlewick {

// Redirects followed before giving up, by the request, the download and the
// short links of the site alike, so a redirect loop cannot run forever.
inline constexpr int kMaxRedirects = 10;

enum class ExchangeEnd {
  whole,     // the answer arrived complete, whatever its status
  noAnswer,  // refused, reset, timed out or stalled before the answer's head was complete
  cut,       // the head arrived but the body did not arrive whole: reset, short of its
             // length, chunks unfinished, stalled or past the overall limit
  refused,   // this side ended it: the peer's certificate, or a step from HTTPS down to HTTP
  failed,    // anything else: options, memory, a body past its limit, the local file
};

struct Exchange {
  ExchangeEnd end = ExchangeEnd::failed;
  long status = 0;  // of the answer's head; 0 when no complete head came
};

// Whether the answer may be used: it arrived complete.
bool arrivedWhole(const Exchange& exchange);

// Whether asking again may help: no answer came, or a cut one, or a whole one
// whose status says the server cannot answer for now (5xx, 429). What this
// side refused stays refused.
bool isWorthRetrying(const Exchange& exchange);

}  // namespace pindlewick
