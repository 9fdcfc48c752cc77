/*
 * Keeps one saved login, its cookies and refresh token, as login.json in a folder. Saving turns
 * the credentials into JSON, seals it, and writes it to a randomly named temporary file. That file
 * is then moved over login.json. Loading reads at most 64 KiB, unseals it, parses it and applies
 * the same keepability check as saving. A store with no folder loads nothing, refuses to save, and
 * counts as already removed.
 */
#include "app/login_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>

#include "download/local_file.h"
#include "site/cookie_input.h"

namespace pindlewick {

namespace {

using nlohmann::json;

constexpr const char* kFileName = "login.json";
// A login is a few hundred bytes; a larger file is none of ours.
constexpr std::size_t kMostStoredBytes = 64 * 1024;

// Only what can be sent as it is: a changed file must not put a line end into a
// request, and nlohmann refuses to write a text that is not UTF-8.
bool isKeepable(const site::Credentials& credentials) {
  // Space, control characters and any byte from 0x7F up fail this check, whether char is signed or
  // not.
  const auto visible = [](char c) { return c > ' ' && c < '\x7F'; };
  // An empty cookie list is never keepable, but an empty refresh token is.
  return !credentials.cookies.empty() && std::ranges::all_of(credentials.cookies, site::isSendable) &&
         std::ranges::all_of(credentials.refreshToken, visible);
}

std::string toJson(const site::Credentials& credentials) {
  json cookies = json::array();
  for (const site::Cookie& cookie : credentials.cookies) {
    cookies.push_back({{"name", cookie.name}, {"value", cookie.value}});
  }
  return json{{"cookies", std::move(cookies)}, {"refresh_token", credentials.refreshToken}}.dump();
}

std::optional<site::Cookie> cookieFrom(const json& item) {
  if (!item.is_object()) return std::nullopt;
  const auto name = item.find("name");
  const auto value = item.find("value");
  if (name == item.end() || value == item.end() || !name->is_string() || !value->is_string()) return std::nullopt;
  return site::Cookie{name->get<std::string>(), value->get<std::string>()};
}

std::optional<site::Credentials> fromJson(std::string_view text) {
  // Parsing without exceptions yields a discarded value on malformed text, which is not an object
  // and so gives nullopt.
  const json document = json::parse(text, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  const auto cookies = document.find("cookies");
  if (cookies == document.end() || !cookies->is_array()) return std::nullopt;
  site::Credentials credentials;
  for (const json& item : *cookies) {
    std::optional<site::Cookie> cookie = cookieFrom(item);
    // One malformed cookie rejects the whole file rather than being skipped.
    if (!cookie) return std::nullopt;
    credentials.cookies.push_back(std::move(*cookie));
  }
  const auto token = document.find("refresh_token");
  // A missing refresh_token leaves the token empty; a present one must be a string.
  if (token != document.end()) {
    if (!token->is_string()) return std::nullopt;
    credentials.refreshToken = token->get<std::string>();
  }
  // A hand-edited file holding a value that save would refuse loads as no login.
  if (!isKeepable(credentials)) return std::nullopt;
  return credentials;
}

// The whole file, when it holds at most limit bytes.
std::optional<std::string> readSmallFile(const std::filesystem::path& path, std::size_t limit) {
  LocalFile file = LocalFile::open(path, LocalFile::Mode::read);
  if (!file.isOpen()) return std::nullopt;
  // One byte more than the limit shows an oversized file without reading it all. With limit 65536,
  // a file of 65537 or more bytes fills 65537 and is refused.
  std::string bytes(limit + 1, '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const std::optional<std::size_t> got = file.read(bytes.data() + filled, bytes.size() - filled);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    filled += *got;
  }
  if (filled > limit) return std::nullopt;
  bytes.resize(filled);
  return bytes;
}

bool writePrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  LocalFile file = LocalFile::open(path, LocalFile::Mode::createPrivate);
  const bool written = file.isOpen() && file.write(bytes.data(), bytes.size());
  // The file is closed even when the write failed, and both steps must succeed.
  return file.close() && written;
}

// A name of its own for each save, so that two programs saving at once never
// write into one temporary file.
std::filesystem::path temporaryFileIn(const std::filesystem::path& folder) {
  std::random_device random;
  // The default distribution spans every unsigned long long value.
  std::uniform_int_distribution<unsigned long long> number;
  return folder / (std::string(kFileName) + "." + std::to_string(number(random)) + ".new");
}

}  // namespace

LoginStore LoginStore::inProfile() {
  LoginStore store;
  store.folder_ = profileFolder();
  return store;
}

LoginStore::LoginStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::optional<std::filesystem::path> LoginStore::file() const {
  if (!folder_) return std::nullopt;
  return *folder_ / kFileName;
}

std::optional<site::Credentials> LoginStore::load() const {
  if (!folder_) return std::nullopt;
  const std::optional<std::string> stored = readSmallFile(*file(), kMostStoredBytes);
  if (!stored) return std::nullopt;
  // A stored form that cannot be unsealed gives no login.
  const std::optional<std::string> text = unsealed(*stored);
  if (!text) return std::nullopt;
  return fromJson(*text);
}

bool LoginStore::save(const site::Credentials& credentials) const {
  if (!folder_ || !isKeepable(credentials) || !makePrivateFolder(*folder_)) return false;
  const std::optional<std::string> stored = sealed(toJson(credentials));
  if (!stored) return false;
  const std::filesystem::path temporary = temporaryFileIn(*folder_);
  // login.json is only touched by replaceFile, so a failed write leaves it as it was.
  if (writePrivateFile(temporary, *stored) && replaceFile(temporary, *file())) return true;
  // The temporary file is removed after either step fails.
  removeFile(temporary);
  return false;
}

// Without a folder there is nothing to remove, so this reports success.
bool LoginStore::remove() const { return !folder_ || removeFile(*file()); }

}  // namespace pindlewick
