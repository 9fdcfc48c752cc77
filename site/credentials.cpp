/*
 * Looks up a login's cookies by name and joins them into one Cookie header line, both reading the
 * cookies vector in its stored order.
 */
#include "site/credentials.h"

#include <algorithm>

namespace pindlewick::site {

std::optional<std::string> cookieValue(const Credentials& credentials, std::string_view name) {
  const auto found = std::find_if(credentials.cookies.begin(), credentials.cookies.end(),
                                  [&](const Cookie& cookie) { return cookie.name == name; });
  // When two cookies share a name the first wins; a missing name gives nullopt, which is not the
  // same as a cookie whose value is empty.
  if (found == credentials.cookies.end()) return std::nullopt;
  return found->value;
}

std::string cookieLine(const Credentials& credentials) {
  std::string line;
  for (const Cookie& cookie : credentials.cookies) {
    // The separator goes before every cookie but the first, so an empty list gives "" and one
    // cookie gets no trailing "; ".
    if (!line.empty()) line += "; ";
    line += cookie.name + "=" + cookie.value;
  }
  return line;
}

}  // namespace pindlewick::site
