#include "site/site_hosts.h"

namespace pindlewick::site {

SiteHosts siteHostsAt(std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  if (base.empty()) return {};
  const std::string one(base);
  return {one, one, one};
}

}  // namespace pindlewick::site
