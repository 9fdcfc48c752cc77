/*
 * Reads an Exchange to decide whether its answer is usable and whether asking again may help.
 */
#include "http/exchange.h"

namespace pindlewick {

bool arrivedWhole(const Exchange& exchange) { return exchange.end == ExchangeEnd::whole; }

bool isWorthRetrying(const Exchange& exchange) {
  switch (exchange.end) {
    case ExchangeEnd::noAnswer:
    case ExchangeEnd::cut:
      return true;
    case ExchangeEnd::whole:
      // A whole answer is retried only for 5xx or 429; for example 503 is retried and 404 is not.
      return exchange.status >= 500 || exchange.status == 429;
    case ExchangeEnd::refused:
    case ExchangeEnd::failed:
      break;
  }
  return false;
}

}  // namespace pindlewick
