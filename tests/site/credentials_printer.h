// How a test failure shows credentials: the cookies' names and the lengths of
// their values, never a value itself, throw-away or not; and a throw-away
// login in the site's shapes.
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

namespace testing {

inline const Credentials kThrowAwayLogin{{{"SESSDATA", "test-session%2C1%2Cab"},
                                          {"bili_jct", "jct-test"},
                                          {"DedeUserID", "42"},
                                          {"DedeUserID__ckMd5", "md5-test"},
                                          {"sid", "sid-test"}},
                                         "refresh-token-test"};

}  // namespace testing
}  // namespace pindlewick::site
