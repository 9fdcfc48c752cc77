// The pure steps of renewing a login's cookies before they expire: the
// correspond path that proves the client knows the site's key, the
// refresh_csrf the page at that path gives back, and the two forms that
// renew the cookies and then retire the old ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "site/credentials.h"
#include "site/rsa_oaep.h"

namespace pindlewick::site {

// The site's fixed 1024-bit key for the correspond path, as it documents it.
const RsaPublicKey& correspondKey();

// The lower-case hex of the RSA-OAEP (SHA-256) encryption of
// "refresh_<timestampMs>" under key (256 characters for the site's key), or
// nothing when the platform cannot encrypt it. Different on every call.
std::optional<std::string> correspondPath(std::int64_t timestampMs, const RsaPublicKey& key = correspondKey());

// The refresh_csrf of a correspond page: the text of its <div id="1-name">,
// 32 hex digits, blanks around it dropped; nothing for any other page (the
// site's 404 page for a stale path, an element with other text).
std::optional<std::string> readRefreshCsrf(std::string_view page);

// The form of the refresh (POST /x/passport-login/web/cookie/refresh): the
// login's bili_jct as csrf, the correspond page's refresh_csrf, the source the
// site's own pages name and the login's refresh token. Nothing for a login
// without bili_jct or refresh token (a cookie the user gave).
std::optional<std::string> refreshForm(const Credentials& login, std::string_view refreshCsrf);

// The form that retires the replaced login once the renewed one works (POST
// /x/passport-login/web/confirm/refresh): the renewed bili_jct as csrf and the
// replaced login's refresh token. Nothing when either is missing.
std::optional<std::string> confirmRefreshForm(const Credentials& renewed, const Credentials& replaced);

}  // namespace pindlewick::site
