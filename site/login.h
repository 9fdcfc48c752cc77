// Logging in to the site by QR code, asking who the site takes a login for,
// and logging out: the passport's and the API's calls on the site's hosts.
//
// The credentials travel only as the Cookie line to those hosts; nothing
// here writes them anywhere.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "site/answers.h"
#include "site/credentials.h"
#include "site/site_hosts.h"

namespace pindlewick::site {

// A new QR code to show.
SiteAnswer<QrCode> requestQrCode(const SiteHosts& hosts, int timeoutSeconds);
// One look at the code's state.
SiteAnswer<QrPoll> pollQrCode(const SiteHosts& hosts, std::string_view key, int timeoutSeconds);

// How many codes a login shows before it gives up, and how often it asks.
inline constexpr int kQrCodesPerLogin = 3;
inline constexpr std::chrono::milliseconds kQrPollInterval{1000};

// What the one who shows the login is told.
struct QrLoginHooks {
  // A code to draw: the first, and each that follows one that expired.
  std::function<void(const QrCode&)> showCode;
  // A line to show under it, in UTF-8: scanned, and the last code expired.
  std::function<void(std::string_view)> say;
  // Waits before the next poll; false stops the login (the dialog closed).
  std::function<bool(std::chrono::milliseconds)> wait;
};

enum class QrLoginEnd { loggedIn, expired, stopped, failed };

struct QrLoginOutcome {
  QrLoginEnd end = QrLoginEnd::failed;
  Credentials credentials;              // loggedIn: the login
  std::optional<SiteFailure> failure;  // failed: why a code or its state could not be had
};

// Shows codes and polls each every kQrPollInterval until one is confirmed,
// the third expires, the hooks stop it, or an answer fails.
QrLoginOutcome loginByQr(const SiteHosts& hosts, int timeoutSeconds, const QrLoginHooks& hooks);

// The nav answer for these credentials: the login state and the signature
// keys, in one request.
SiteAnswer<NavAnswer> askNav(const SiteHosts& hosts, const Credentials& credentials, int timeoutSeconds);

// "登录成功：NAME".
std::string loginSucceededLine(std::string_view name);

// Renews the login's cookies when the site says they are due
// (cookie/info), then retires the old ones: the renewed login, or nothing
// when none was due, the login cannot be renewed (a cookie the user gave has
// no refresh token) or a step failed. nowMs: the current time in
// milliseconds, for the correspond path.
std::optional<Credentials> renewLoginIfDue(const SiteHosts& hosts, const Credentials& login, int timeoutSeconds);

// Tells the site to end the login (its CSRF token as biliCSRF); nothing when
// it confirmed. The caller forgets the login either way.
std::optional<SiteFailure> logOut(const SiteHosts& hosts, const Credentials& credentials, int timeoutSeconds);

}  // namespace pindlewick::site
