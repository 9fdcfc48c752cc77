/*
 * Turns a --cookie value into credentials, fills a site source's missing login from the profile's
 * store, and words the account line. keepLoginIfTaken asks the site's nav answer first and writes
 * to the store only once that answer shows someone logged in, so an unconfirmed login is never
 * written over the kept one.
 */
#include "app/account.h"

#include <filesystem>

#include "app/login_store.h"
#include "download/local_file.h"
#include "site/cookie_input.h"
#include "site/login.h"
#include "text/phrases.h"

namespace pindlewick {
namespace {

// Far beyond any browser's export of one site's cookies.
constexpr std::size_t kLongestCookieFile = 1 << 20;

// Reads the whole file 4096 bytes at a time and gives nullopt if it cannot be opened, a read
// fails, or it grows past kLongestCookieFile. The size is checked before each read, so a file of
// exactly 1 << 20 bytes still gets its final zero-byte read and is returned, while one byte more
// ends the loop with nullopt.
std::optional<std::string> contentsOf(const std::filesystem::path& path) {
  LocalFile file = LocalFile::open(path, LocalFile::Mode::read);
  if (!file.isOpen()) return std::nullopt;
  std::string contents;
  char buffer[4096];
  while (contents.size() <= kLongestCookieFile) {
    const std::optional<std::size_t> got = file.read(buffer, sizeof buffer);
    if (!got) return std::nullopt;
    if (*got == 0) return contents;
    contents.append(buffer, *got);
  }
  return std::nullopt;
}

}  // namespace

std::optional<site::Credentials> credentialsFromCookieOption(std::string_view value) {
  const std::filesystem::path path = std::filesystem::u8path(value);
  site::Credentials credentials;
  // An empty value is never taken as a path, and any value that is not an existing regular file is
  // parsed as a cookie line instead.
  if (!value.empty() && entryAt(path).kind == FileEntry::Kind::file) {
    const std::optional<std::string> text = contentsOf(path);
    if (!text) return std::nullopt;
    credentials = site::cookiesFromFile(*text);
  } else {
    credentials = site::cookiesFromLine(value);
  }
  // Either parser may find no cookie at all, and that counts as no credentials.
  if (credentials.cookies.empty()) return std::nullopt;
  return credentials;
}

PartSource withKeptLogin(PartSource source) {
  if (source.kind == PartSource::Kind::site && !source.login) source.login = LoginStore::inProfile().load();
  return source;
}

std::string accountLine(bool loginKept, const site::LoginState& state) {
  if (!loginKept) return std::string(phraseUtf8(Phrase::notLoggedIn));
  if (!state.loggedIn) return std::string(phraseUtf8(Phrase::loginExpired));
  std::string line = std::string(phraseUtf8(Phrase::loggedInAs)) + state.name;
  if (state.vip) line += phraseUtf8(Phrase::memberMark);
  return line;
}

LoginKeeping keepLoginIfTaken(const site::SiteHosts& hosts, const site::Credentials& credentials,
                              const LoginStore& store) {
  const site::SiteAnswer<site::NavAnswer> nav = site::askNav(hosts, credentials, 0);
  if (const auto* failure = std::get_if<site::SiteFailure>(&nav)) {
    return {LoginKeeping::End::unanswered, {}, *failure};
  }
  const site::LoginState& state = std::get<site::NavAnswer>(nav).login;
  if (!state.loggedIn) return {LoginKeeping::End::refused};
  if (!store.save(credentials)) return {LoginKeeping::End::notStored};
  return {LoginKeeping::End::kept, state};
}

}  // namespace pindlewick
