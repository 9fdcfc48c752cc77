/*
 * Runs the login, logout and status commands: parses their few options, sets the proxy for the
 * run, builds the site hosts and dispatches. Both kinds of login, by QR code or by --cookie, go
 * through keepIfTaken, which asks the site before storing anything in the profile. Logout tells
 * the site and then removes the kept login; status prints the kept login's account line. Each path
 * ends in kExitDone, kExitFailed or kExitUsage.
 */
#include "app/cli/account_command.h"

#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "app/account.h"
#include "app/cli/command_line.h"
#include "app/login_store.h"
#include "app/qr_code.h"
#include "app/terminal_qr.h"
#include "http/proxy.h"
#include "site/login.h"
#include "site/reasons.h"
#include "site/site_hosts.h"
#include "text/phrases.h"

namespace pindlewick {
namespace {

constexpr std::string_view kUsage =
    "usage: pindlewick-cli login [--cookie VALUE] [--site BASE] [--proxy URL | --no-proxy]\n"
    "       pindlewick-cli logout [--site BASE] [--proxy URL | --no-proxy]\n"
    "       pindlewick-cli status [--site BASE] [--proxy URL | --no-proxy]\n"
    "  login           show a QR code to scan with the site's app, and keep the login in your profile\n"
    "  login --cookie VALUE\n"
    "                  keep your own cookie instead, once the site takes it: VALUE is a cookies.txt\n"
    "                  file or a line \"SESSDATA=...; bili_jct=...\"\n"
    "  logout          end the login at the site and forget it\n"
    "  status          say who is logged in\n";

struct AccountOptions {
  std::string command;
  std::optional<std::string> cookie;
  std::string siteBase;
  ProxyChoice proxy;
};

// Needs at least the command word, which front() reads. Each option may appear once and must have
// a non-empty value, and --cookie is accepted only after login. A repeat, an unknown word, a
// missing value, or --no-proxy after --proxy makes the whole line a usage error; for example,
// status --cookie x is rejected.
std::optional<AccountOptions> parseAccountArguments(const std::vector<std::string>& arguments) {
  AccountOptions options{arguments.front(), std::nullopt, "", {}};
  bool proxyGiven = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const bool valueFollows = i + 1 < arguments.size() && !arguments[i + 1].empty();
    if (arguments[i] == "--cookie" && valueFollows && options.command == "login" && !options.cookie) {
      options.cookie = arguments[++i];
    } else if (arguments[i] == "--site" && valueFollows && options.siteBase.empty()) {
      options.siteBase = arguments[++i];
    } else if (arguments[i] == "--proxy" && valueFollows && !proxyGiven) {
      options.proxy = {ProxyChoice::Kind::named, arguments[++i]};
      proxyGiven = true;
    } else if (arguments[i] == "--no-proxy" && !proxyGiven) {
      options.proxy = {ProxyChoice::Kind::none, ""};
      proxyGiven = true;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

void sayLine(std::string_view line) {
  // The precision taken from the view's size prints exactly its bytes, since a string_view need
  // not end in a NUL.
  std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stdout);
}

int failedBecause(const site::SiteFailure& failure) {
  std::fprintf(stderr, "pindlewick-cli: %s\n", site::reasonText(failure).c_str());
  return kExitFailed;
}

// Keeps the credentials only once the site takes them.
int keepIfTaken(const site::SiteHosts& hosts, const site::Credentials& credentials, Phrase refusal) {
  const LoginKeeping keeping = keepLoginIfTaken(hosts, credentials, LoginStore::inProfile());
  switch (keeping.end) {
    case LoginKeeping::End::kept: sayLine(site::loginSucceededLine(keeping.state.name)); return kExitDone;
    case LoginKeeping::End::refused: sayLine(phraseUtf8(refusal)); return kExitFailed;
    case LoginKeeping::End::notStored:
      std::fputs("pindlewick-cli: the login cannot be kept in your profile\n", stderr);
      return kExitFailed;
    case LoginKeeping::End::unanswered: return failedBecause(*keeping.failure);
  }
  return kExitFailed;
}

// The code goes to stderr, beside the progress row: what the terminal shows
// the user, not what a script reads from stdout.
void drawCode(const site::QrCode& code) {
  const std::optional<QrCode> drawn = encodeQr(code.url);
  const std::string text = drawn ? terminalQr(*drawn, code.url) : code.url + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

int logInByQr(const site::SiteHosts& hosts) {
  // The wait only sleeps for the interval it is given and returns true, so the terminal itself
  // never asks loginByQr to stop.
  const site::QrLoginHooks hooks{drawCode, sayLine, [](std::chrono::milliseconds wait) {
                                   std::this_thread::sleep_for(wait);
                                   return true;
                                 }};
  const site::QrLoginOutcome outcome = site::loginByQr(hosts, 0, hooks);
  switch (outcome.end) {
    // The QR login is checked with the site again before it is stored, and a refusal at that point
    // is reported as an expired login.
    case site::QrLoginEnd::loggedIn: return keepIfTaken(hosts, outcome.credentials, Phrase::loginExpired);
    case site::QrLoginEnd::failed: return failedBecause(*outcome.failure);
    // An expired code or a stopped login exits as a failure with no message of its own here.
    case site::QrLoginEnd::expired:
    case site::QrLoginEnd::stopped: break;
  }
  return kExitFailed;
}

int logIn(const AccountOptions& options, const site::SiteHosts& hosts) {
  if (!options.cookie) return logInByQr(hosts);
  const std::optional<site::Credentials> credentials = credentialsFromCookieOption(*options.cookie);
  if (!credentials) {
    // A value holding no cookie, or an unreadable file, is reported on stdout and fails before the
    // site is asked.
    sayLine(phraseUtf8(Phrase::cookieRefused));
    return kExitFailed;
  }
  return keepIfTaken(hosts, *credentials, Phrase::cookieRefused);
}

// The site is told first; the login is forgotten whatever it answers.
int logOut(const site::SiteHosts& hosts) {
  const LoginStore store = LoginStore::inProfile();
  if (const std::optional<site::Credentials> kept = store.load()) site::logOut(hosts, *kept, 0);
  // Whatever the site answered to the logout, only a failure to remove the stored login fails the
  // command.
  if (!store.remove()) {
    std::fputs("pindlewick-cli: the login kept in your profile cannot be removed\n", stderr);
    return kExitFailed;
  }
  return kExitDone;
}

int showStatus(const site::SiteHosts& hosts) {
  const std::optional<site::Credentials> kept = LoginStore::inProfile().load();
  if (!kept) {
    sayLine(accountLine(false, {}));
    return kExitDone;
  }
  const site::SiteAnswer<site::NavAnswer> nav = site::askNav(hosts, *kept, 0);
  if (const auto* failure = std::get_if<site::SiteFailure>(&nav)) {
    // A status the site cannot answer prints the reason on stderr but still exits kExitDone,
    // unlike the login paths.
    failedBecause(*failure);
    return kExitDone;
  }
  sayLine(accountLine(true, std::get<site::NavAnswer>(nav).login));
  return kExitDone;
}

}  // namespace

bool isAccountCommand(const std::vector<std::string>& arguments) {
  return !arguments.empty() &&
         (arguments.front() == "login" || arguments.front() == "logout" || arguments.front() == "status");
}

int runAccountCommand(const std::vector<std::string>& arguments) {
  // Help is given only when --help is the sole option, as in login --help; anywhere else it
  // reaches the parser and is a usage error.
  if (arguments.size() == 2 && arguments[1] == "--help") {
    std::fputs(kUsage.data(), stdout);
    return kExitDone;
  }
  const std::optional<AccountOptions> options = parseAccountArguments(arguments);
  if (!options) {
    std::fputs(kUsage.data(), stderr);
    return kExitUsage;
  }
  // Declared before any request is made and lives until the command returns.
  const ScopedProxyChoice proxy(options->proxy);
  const site::SiteHosts hosts = site::siteHostsAt(options->siteBase);
  if (options->command == "login") return logIn(*options, hosts);
  if (options->command == "logout") return logOut(hosts);
  // Anything else is status, the one command left.
  return showStatus(hosts);
}

}  // namespace pindlewick
