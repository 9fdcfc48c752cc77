// How the site's answer readers take a reply apart, shared by the readers
// in site/ alone: this header names nlohmann's json, which no public header
// of the core may.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <utility>

#include "site/answers.h"

namespace pindlewick::site {

using nlohmann::json;

inline SiteFailure unreadable() { return {Refusal::unreadable}; }

// A whole number that fits T. A fraction or a number out of range makes the
// answer unreadable: converting it would give a wrong value, or for a
// fraction beyond T's range an undefined one.
template <typename T>
T wholeNumber(const json& value) {
  if (value.is_number_unsigned()) {
    if (const auto number = value.get<std::uint64_t>(); std::in_range<T>(number)) return static_cast<T>(number);
  } else if (value.is_number_integer()) {
    if (const auto number = value.get<std::int64_t>(); std::in_range<T>(number)) return static_cast<T>(number);
  }
  throw json::type_error::create(302, "not a whole number in range", &value);
}

// The number under name, or fallback when it is missing or null.
template <typename T>
T wholeNumberOr(const json& object, const char* name, T fallback) {
  const auto found = object.find(name);
  return found == object.end() || found->is_null() ? fallback : wholeNumber<T>(*found);
}

// The field under name, or null when the object has none (or is no object).
const json& fieldOrNull(const json& object, const char* name);

// A code other than 0 as the failure it stands for.
SiteFailure failureOfCode(std::int64_t code);

// The parsed answer and its code.
struct Envelope {
  json answer;
  std::int64_t code = 0;
};

// The answer of a reply that arrived whole with HTTP 200 and holds a whole
// number as its code, or why there is none.
SiteAnswer<Envelope> openEnvelope(const SiteReply& reply);

// A play object (data of /x/player/wbi/playurl): the DASH streams, or the
// progressive MP4 when it holds durl instead; a v_voucher is risk control.
// Throws json::exception where a field we need is missing or of another type.
SiteAnswer<PlayStreams> playStreamsOf(const json& data);

}  // namespace pindlewick::site
