/*
 * Runs the site's passport and API calls for QR login, the nav query, cookie renewal and logout.
 * Each call builds a URL or form, sends it through fetchApi or postForm, and passes the reply to a
 * read function that makes a SiteAnswer. QR login asks for up to kQrCodesPerLogin codes and polls
 * each until one is confirmed, expires or fails, or until the hooks stop it. Renewal keeps a fixed
 * order: cookie/info, the correspond page, the refresh post, then the confirm post sent with the
 * renewed cookies.
 */
#include "site/login.h"

#include "site/cookie_refresh.h"
#include "site/percent_encoding.h"
#include "site/site_http.h"
#include "text/phrases.h"

namespace pindlewick::site {
namespace {

// The key is 32 letters and digits; anything else is sent encoded.
std::string pollUrl(const SiteHosts& hosts, std::string_view key) {
  return hosts.passport + "/x/passport-login/web/qrcode/poll?qrcode_key=" + asciiUrl(key);
}

// How one code ended: nothing when it expired, else the login's end.
std::optional<QrLoginOutcome> pollUntilDone(const SiteHosts& hosts, int timeoutSeconds, const QrCode& code,
                                            const QrLoginHooks& hooks) {
  // shown keeps the last polled state, so the scanned line is said once per code and not on every
  // poll while the code stays scanned.
  for (QrState shown = QrState::waiting;;) {
    // The wait comes before each poll, so the first poll is one interval after the code was drawn;
    // a false from the hook ends the login as stopped, with no failure.
    if (!hooks.wait(kQrPollInterval)) return QrLoginOutcome{QrLoginEnd::stopped, {}, std::nullopt};
    SiteAnswer<QrPoll> poll = pollQrCode(hosts, code.key, timeoutSeconds);
    if (const auto* failure = std::get_if<SiteFailure>(&poll)) return QrLoginOutcome{QrLoginEnd::failed, {}, *failure};
    QrPoll& state = std::get<QrPoll>(poll);
    switch (state.state) {
      case QrState::confirmed: return QrLoginOutcome{QrLoginEnd::loggedIn, std::move(state.credentials), std::nullopt};
      // An expired code yields nothing rather than an outcome, so loginByQr goes on to request the
      // next code.
      case QrState::expired: return std::nullopt;
      case QrState::scanned:
        if (shown != QrState::scanned) hooks.say(phraseUtf8(Phrase::qrScanned));
        break;
      case QrState::waiting: break;
    }
    shown = state.state;
  }
}

}  // namespace

SiteAnswer<QrCode> requestQrCode(const SiteHosts& hosts, int timeoutSeconds) {
  return readQrCode(fetchApi(hosts.passport + "/x/passport-login/web/qrcode/generate", {}, timeoutSeconds));
}

SiteAnswer<QrPoll> pollQrCode(const SiteHosts& hosts, std::string_view key, int timeoutSeconds) {
  return readQrPoll(fetchApi(pollUrl(hosts, key), {}, timeoutSeconds));
}

QrLoginOutcome loginByQr(const SiteHosts& hosts, int timeoutSeconds, const QrLoginHooks& hooks) {
  // Each pass draws a fresh code; once the last one expires, the loop falls through to report the
  // login as expired.
  for (int codes = 0; codes < kQrCodesPerLogin; ++codes) {
    const SiteAnswer<QrCode> code = requestQrCode(hosts, timeoutSeconds);
    if (const auto* failure = std::get_if<SiteFailure>(&code)) return {QrLoginEnd::failed, {}, *failure};
    hooks.showCode(std::get<QrCode>(code));
    if (std::optional<QrLoginOutcome> outcome = pollUntilDone(hosts, timeoutSeconds, std::get<QrCode>(code), hooks)) {
      return *std::move(outcome);
    }
  }
  hooks.say(phraseUtf8(Phrase::qrExpired));
  return {QrLoginEnd::expired, {}, std::nullopt};
}

SiteAnswer<NavAnswer> askNav(const SiteHosts& hosts, const Credentials& credentials, int timeoutSeconds) {
  return readNav(fetchApi(hosts.api + "/x/web-interface/nav", cookieLine(credentials), timeoutSeconds));
}

std::string loginSucceededLine(std::string_view name) {
  return std::string(phraseUtf8(Phrase::loginSucceeded)) + std::string(name);
}

namespace {

// The refresh_csrf of the correspond page for the site's time.
std::optional<std::string> refreshCsrfFor(const SiteHosts& hosts, const std::string& cookies,
                                          std::int64_t timestampMs, int timeoutSeconds) {
  const std::optional<std::string> path = correspondPath(timestampMs);
  if (!path) return std::nullopt;
  const SiteReply page = fetchApi(hosts.main + "/correspond/1/" + *path, cookies, timeoutSeconds);
  // Any reply but a 200 page, such as the 404 the site gives for a path it does not accept, yields
  // nothing; only a 200 body is read.
  if (!page.answered || page.status != 200) return std::nullopt;
  return readRefreshCsrf(page.body);
}

}  // namespace

std::optional<Credentials> renewLoginIfDue(const SiteHosts& hosts, const Credentials& login, int timeoutSeconds) {
  const std::optional<std::string> csrf = cookieValue(login, "bili_jct");
  // Without bili_jct or a refresh token the login cannot be renewed, so no request is sent at all.
  if (!csrf || login.refreshToken.empty()) return std::nullopt;
  const std::string cookies = cookieLine(login);
  // cookie/info takes the CSRF token as a query parameter, encoded by encodedFields.
  const QueryParameters query = {{"csrf", *csrf}};
  const SiteAnswer<CookieInfo> info =
      readCookieInfo(fetchApi(hosts.passport + "/x/passport-login/web/cookie/info?" + encodedFields(query), cookies,
                              timeoutSeconds));
  const auto* due = std::get_if<CookieInfo>(&info);
  // A failed info request and a login not yet due both end here with nothing. The timestamp the
  // site returned, not a local clock, goes into the correspond path.
  if (!due || !due->refreshDue) return std::nullopt;
  const std::optional<std::string> refreshCsrf = refreshCsrfFor(hosts, cookies, due->timestampMs, timeoutSeconds);
  // The refresh form is built only when a refresh_csrf was read, so a failure in either step ends
  // the renewal before anything is posted.
  const std::optional<std::string> form = refreshCsrf ? refreshForm(login, *refreshCsrf) : std::nullopt;
  if (!form) return std::nullopt;
  const SiteAnswer<Credentials> renewed = readRefresh(
      postForm(hosts.passport + "/x/passport-login/web/cookie/refresh", *form, cookies, timeoutSeconds));
  const auto* renewedLogin = std::get_if<Credentials>(&renewed);
  if (!renewedLogin) return std::nullopt;
  // The renewed login works from now on; retiring the old one is the site's
  // housekeeping, and its failure leaves the renewed login as good.
  if (const std::optional<std::string> confirm = confirmRefreshForm(*renewedLogin, login)) {
    // The confirm post carries the renewed cookies and the replaced login's refresh token; its
    // reply is not read.
    postForm(hosts.passport + "/x/passport-login/web/confirm/refresh", *confirm, cookieLine(*renewedLogin),
             timeoutSeconds);
  }
  return *renewedLogin;
}

std::optional<SiteFailure> logOut(const SiteHosts& hosts, const Credentials& credentials, int timeoutSeconds) {
  // A login without bili_jct is still posted, with an empty biliCSRF, and readLogout judges the
  // reply.
  const QueryParameters form = {{"biliCSRF", cookieValue(credentials, "bili_jct").value_or("")}};
  const SiteReply reply =
      postForm(hosts.passport + "/login/exit/v2", encodedFields(form), cookieLine(credentials), timeoutSeconds);
  return readLogout(reply);
}

}  // namespace pindlewick::site
