// A login to the site: its cookies and the token that renews them. Both are
// as good as the user's password for months, so no text of this program
// ever shows them: not on the terminal, in a trace, a message, a manifest or
// an error; only the site's own hosts receive them, and only the store keeps them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pindlewick::site {

struct Cookie {
  std::string name;
  std::string value;  // as the site issued it: SESSDATA stays percent-encoded

  bool operator==(const Cookie&) const = default;
};

struct Credentials {
  std::vector<Cookie> cookies;  // SESSDATA, bili_jct, DedeUserID, DedeUserID__ckMd5, sid
  std::string refreshToken;     // "" for a cookie the user gave: it cannot be renewed

  bool operator==(const Credentials&) const = default;
};

// The value of the cookie called name; nothing when there is none.
std::optional<std::string> cookieValue(const Credentials& credentials, std::string_view name);

// "SESSDATA=…; bili_jct=…", the cookies in their order, for a Cookie line.
std::string cookieLine(const Credentials& credentials);

}  // namespace pindlewick::site
