/*
 * Builds the pieces of a login cookie renewal. correspondPath turns the site's millisecond time
 * (readCookieInfo) into the correspond path, and readRefreshCsrf takes the refresh_csrf from the
 * page that path returns. refreshForm then builds the refresh request from the old login.
 * confirmRefreshForm pairs the renewed login's bili_jct with the replaced login's refresh token.
 * Each step reports failure as nullopt rather than throwing.
 */
#include "site/cookie_refresh.h"

#include <algorithm>
#include <string>
#include <utility>

#include "site/hex.h"
#include "site/percent_encoding.h"

namespace pindlewick::site {
namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Same blank set as elsewhere: space, tab, CR and LF.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The text between the start tag holding the attribute at `at` and the next
// '<'; nothing unless that tag is a <div> and the text is closed by a tag.
std::optional<std::string_view> divTextAround(std::string_view page, std::size_t at) {
  const std::size_t tagStart = page.rfind('<', at);
  // If a '>' lies between the last '<' and the attribute, the attribute is not inside a start tag;
  // npos is never below at, so a missing '>' passes.
  if (tagStart == std::string_view::npos || page.find('>', tagStart) < at) return std::nullopt;
  const std::string_view tag = page.substr(tagStart);
  // The tag must begin "<div" followed by a blank, so "<divider" and "<span" are refused; the size
  // check keeps tag[4] in range.
  if (tag.size() < 5 || tag.substr(0, 4) != "<div" || !isBlank(tag[4])) return std::nullopt;
  // The first '>' after the attribute closes the start tag, and the text runs to the next '<':
  // <div id="1-name">abc</div> gives "abc".
  const std::size_t textStart = page.find('>', at);
  if (textStart == std::string_view::npos) return std::nullopt;
  const std::size_t textEnd = page.find('<', textStart + 1);
  if (textEnd == std::string_view::npos) return std::nullopt;
  return page.substr(textStart + 1, textEnd - textStart - 1);
}

}  // namespace

const RsaPublicKey& correspondKey() {
  // A function-local static is built once, on the first call, and every later call returns the
  // same object.
  static const RsaPublicKey key{
      {0xcb, 0x81, 0xdd, 0x8e, 0x02, 0x47, 0x06, 0x56, 0xda, 0x04, 0xdd, 0x38, 0x54, 0x44, 0x46, 0xe2,
       0xa3, 0x41, 0x20, 0x51, 0xcf, 0xe9, 0xad, 0xc6, 0xa3, 0x30, 0xa5, 0xef, 0x90, 0x22, 0x85, 0x09,
       0x68, 0x49, 0x60, 0x97, 0x0b, 0x91, 0xc3, 0x36, 0x0c, 0xa2, 0x9c, 0x49, 0xe1, 0x69, 0x0f, 0xf8,
       0xfa, 0x06, 0x8c, 0xb9, 0xdf, 0xc6, 0x17, 0x9d, 0x1e, 0x95, 0x85, 0xcb, 0x94, 0x24, 0xe8, 0x47,
       0xdb, 0x1e, 0xf5, 0x9f, 0x33, 0xe3, 0x7d, 0xd4, 0xdc, 0xa8, 0xcc, 0xfb, 0x76, 0x31, 0xee, 0x9b,
       0x4a, 0x92, 0x64, 0x0d, 0x00, 0xc8, 0x20, 0x43, 0x00, 0x15, 0x2a, 0x0a, 0xb7, 0xcd, 0x80, 0x28,
       0x89, 0xd3, 0x44, 0x5a, 0xec, 0x69, 0x91, 0x8f, 0xe6, 0x02, 0x2b, 0x53, 0x49, 0x12, 0xe7, 0xb0,
       0x95, 0xbe, 0x34, 0x24, 0xda, 0xd1, 0xba, 0x81, 0x14, 0x5e, 0x96, 0x9b, 0x53, 0x31, 0x81, 0xf1},
      {0x01, 0x00, 0x01},
  };
  return key;
}

std::optional<std::string> correspondPath(std::int64_t timestampMs, const RsaPublicKey& key) {
  // The plaintext is "refresh_" followed by the decimal time, e.g. 123 gives "refresh_123". OAEP
  // is randomized, so two calls with the same time give different paths.
  const std::optional<Bytes> ciphertext = encryptOaepSha256(key, "refresh_" + std::to_string(timestampMs));
  if (!ciphertext) return std::nullopt;
  // The path is written as two lowercase hex digits per ciphertext byte.
  return lowerHex(*ciphertext);
}

std::optional<std::string> readRefreshCsrf(std::string_view page) {
  constexpr std::string_view kAttribute = "id=\"1-name\"";
  const std::size_t at = page.find(kAttribute);
  // Only the first occurrence is examined, and it needs a blank before it, so "data-id=\"1-name\""
  // or an attribute at offset 0 gives nothing.
  if (at == std::string_view::npos || at == 0 || !isBlank(page[at - 1])) return std::nullopt;
  const std::optional<std::string_view> text = divTextAround(page, at);
  if (!text) return std::nullopt;
  const std::string_view csrf = trimmed(*text);
  // After trimming, the text must be exactly 32 hex digits, in either case, or there is no csrf.
  if (csrf.size() != 32 || !std::all_of(csrf.begin(), csrf.end(), isHexDigit)) return std::nullopt;
  return std::string(csrf);
}

std::optional<std::string> refreshForm(const Credentials& login, std::string_view refreshCsrf) {
  const std::optional<std::string> csrf = cookieValue(login, "bili_jct");
  if (!csrf || login.refreshToken.empty()) return std::nullopt;
  const std::pair<std::string, std::string> fields[] = {
      {"csrf", *csrf},
      {"refresh_csrf", std::string(refreshCsrf)},
      {"source", "main_web"},
      {"refresh_token", login.refreshToken},
  };
  return encodedFields(fields);
}

std::optional<std::string> confirmRefreshForm(const Credentials& renewed, const Credentials& replaced) {
  const std::optional<std::string> csrf = cookieValue(renewed, "bili_jct");
  // The csrf comes from the renewed login but the refresh token from the replaced one; swapping
  // the arguments would pair the wrong cookie with the wrong token.
  if (!csrf || replaced.refreshToken.empty()) return std::nullopt;
  const std::pair<std::string, std::string> fields[] = {{"csrf", *csrf}, {"refresh_token", replaced.refreshToken}};
  return encodedFields(fields);
}

}  // namespace pindlewick::site
