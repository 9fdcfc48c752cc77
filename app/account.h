// The user's account as both front ends use it: a cookie the user gives,
// and the one line that says who is logged in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/login_store.h"
#include "app/part_resolver.h"
#include "site/answers.h"
#include "site/credentials.h"
#include "site/site_hosts.h"

namespace pindlewick {

// --cookie VALUE: the path of a cookies.txt file when one exists there, else
// a "SESSDATA=…; bili_jct=…" line. Nothing when it holds no cookie of the
// site (or the file cannot be read).
std::optional<site::Credentials> credentialsFromCookieOption(std::string_view value);

// The source with the login kept in the profile, when it asks the site and
// has no login of its own yet (a cookie given for the run comes first).
PartSource withKeptLogin(PartSource source);

// In UTF-8: "未登录" with no login kept, "登录已失效，请重新登录。" for one the
// site no longer takes, else "已登录：NAME" with "（大会员）" for a member.
std::string accountLine(bool loginKept, const site::LoginState& state);

// What became of a login offered to keep: the site took it and it is kept
// (who for), the site did not take it, it could not be stored, or the site
// could not be asked (why).
struct LoginKeeping {
  enum class End { kept, refused, notStored, unanswered };
  End end = End::unanswered;
  site::LoginState state{};                    // kept: who is logged in
  std::optional<site::SiteFailure> failure{};  // unanswered
};

// Asks the site who credentials log in, and keeps them in store only if
// someone: a login never replaces the one kept before it is known to work.
LoginKeeping keepLoginIfTaken(const site::SiteHosts& hosts, const site::Credentials& credentials,
                              const LoginStore& store);

}  // namespace pindlewick
