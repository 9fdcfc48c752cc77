// Where the site's three hosts are: the API, passport (the login) and the
// main site. One base given in their place (a mirror, a test's fixture)
// stands for all three: their paths do not collide.
#pragma once

#include <string>
#include <string_view>

namespace pindlewick::site {

struct SiteHosts {
  // Each a scheme, a host, an optional port and path, without a final "/".
  std::string api = "https://api.bilibili.com";
  std::string passport = "https://passport.bilibili.com";
  std::string main = "https://www.bilibili.com";

  bool operator==(const SiteHosts&) const = default;
};

// The hosts one base stands for; "" gives the site's real hosts.
SiteHosts siteHostsAt(std::string_view base);

}  // namespace pindlewick::site
