// How a test failure shows credentials: the cookies' names and the lengths of
// their values, never a value itself, throw-away or not.
#pragma once

#include <ostream>

#include "site/credentials.h"

namespace pindlewick::site {

inline void PrintTo(const Credentials& credentials, std::ostream* out) {
  *out << "{";
  for (const Cookie& cookie : credentials.cookies)
    *out << " " << cookie.name << "=<" << cookie.value.size() << " bytes>";
  *out << " } token <" << credentials.refreshToken.size() << " bytes>";
}

}  // namespace pindlewick::site
