/*
 * Reads cookies from cookies.txt text or from a "name=value; …" line into Credentials, and both
 * paths go through addCookie. addCookie re-encodes SESSDATA, drops any cookie isSendable refuses
 * and replaces an earlier value of the same name in place. The file reader removes a leading UTF-8
 * byte order mark, accepts CRLF line ends, keeps "#HttpOnly_" lines and checks each domain with
 * isSiteDomain. Malformed lines and pairs are skipped without error, so bad or empty input simply
 * gives fewer cookies.
 */
#include "site/cookie_input.h"

#include <algorithm>
#include <vector>

namespace pindlewick::site {

namespace {

constexpr std::string_view kSiteDomain = "bilibili.com";
constexpr std::string_view kHttpOnlyMark = "#HttpOnly_";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kFileFields = 7;

// Compares ASCII ranges directly, so the result never depends on the locale.
bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// HTTP's token characters, which a cookie's name is made of.
bool isTokenCharacter(char c) {
  return isAsciiLetterOrDigit(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A text that is all blanks gives an empty view; otherwise find_last_not_of is sure to succeed.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// There is always at least one piece, and a trailing separator adds an empty one: "a;b;" gives
// "a", "b", "". Callers skip those, because an empty line fails the field count and an empty item
// has no '='.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t end = text.find(separator);
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // ranges::equal also requires equal lengths; only ASCII letters are folded.
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// A host name's label: letters, digits and '-', never empty.
bool isLabel(std::string_view label) {
  return !label.empty() && std::ranges::all_of(label, [](char c) { return isAsciiLetterOrDigit(c) || c == '-'; });
}

// bilibili.com itself or a name under it; a leading dot (any subdomain) is
// how cookie files write a domain cookie.
bool isSiteDomain(std::string_view domain) {
  // One leading dot is dropped, so ".bilibili.com" counts as bilibili.com itself.
  if (domain.starts_with('.')) domain.remove_prefix(1);
  if (domain.size() < kSiteDomain.size()) return false;
  const std::string_view tail = domain.substr(domain.size() - kSiteDomain.size());
  if (!equalsIgnoringCase(tail, kSiteDomain)) return false;
  if (domain.size() == kSiteDomain.size()) return true;
  const std::string_view head = domain.substr(0, domain.size() - kSiteDomain.size());
  // The dot before the suffix is what refuses "evilbilibili.com"; "bilibili.com.evil" already
  // failed the suffix test.
  if (!head.ends_with('.')) return false;
  // Every label before the suffix must be non-empty and made of letters, digits or '-', so
  // "a..bilibili.com" and "x_y.bilibili.com" are refused.
  const std::vector<std::string_view> labels = split(head.substr(0, head.size() - 1), '.');
  return std::ranges::all_of(labels, isLabel);
}

// Adds a cookie the site can be sent; a name given before keeps its place
// and takes the new value, as a browser's jar would.
void addCookie(Credentials& credentials, std::string_view name, std::string_view value) {
  // SESSDATA is re-encoded before the sendable check and before the name match, so whichever form
  // the user pasted, the same value is stored.
  Cookie cookie{std::string(name), name == "SESSDATA" ? sessdataAsIssued(value) : std::string(value)};
  if (!isSendable(cookie)) return;
  // Names match exactly and case-sensitively, so "sessdata" and "SESSDATA" are two cookies.
  const auto same = std::ranges::find(credentials.cookies, cookie.name, &Cookie::name);
  if (same != credentials.cookies.end()) {
    same->value = std::move(cookie.value);
  } else {
    credentials.cookies.push_back(std::move(cookie));
  }
}

void addFileLine(Credentials& credentials, std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  // The "#HttpOnly_" prefix is removed so the rest of the line parses like any other; every other
  // '#' line is a comment.
  if (line.starts_with(kHttpOnlyMark)) {
    line.remove_prefix(kHttpOnlyMark.size());
  } else if (line.starts_with('#')) {
    return;
  }
  const std::vector<std::string_view> fields = split(line, '\t');
  // There must be exactly seven fields, so a value holding a tab makes the whole line skipped; the
  // name is field 5 and the value field 6.
  if (fields.size() != kFileFields || !isSiteDomain(fields[0])) return;
  addCookie(credentials, fields[5], fields[6]);
}

}  // namespace

Credentials cookiesFromFile(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  Credentials credentials;
  // Splitting on '\n' still reads a last line that has no newline after it.
  for (const std::string_view line : split(text, '\n')) addFileLine(credentials, line);
  return credentials;
}

Credentials cookiesFromLine(std::string_view line) {
  Credentials credentials;
  for (const std::string_view item : split(line, ';')) {
    const std::string_view pair = trimmed(item);
    // Only the first '=' splits the pair, so "a=b=c" sets a to "b=c"; an item with no '=' is
    // skipped.
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    addCookie(credentials, trimmed(pair.substr(0, equals)), trimmed(pair.substr(equals + 1)));
  }
  return credentials;
}

std::string sessdataAsIssued(std::string_view value) {
  std::string issued;
  issued.reserve(value.size());
  for (const char c : value) {
    if (c == ',') {
      // '%' itself is left alone, so an already encoded "%2C" passes through unchanged; the
      // reserve is only a lower bound, since each ',' or '*' grows to three characters.
      issued += "%2C";
    } else if (c == '*') {
      issued += "%2A";
    } else {
      issued += c;
    }
  }
  return issued;
}

bool isSendable(const Cookie& cookie) {
  // Allows only bytes 0x21 to 0x7E other than ';', which excludes space, tab, CR, LF and every
  // non-ASCII byte whether char is signed or not. An empty value passes, but an empty name does
  // not.
  const auto printable = [](char c) { return c > ' ' && c < '\x7F' && c != ';'; };
  return !cookie.name.empty() && std::ranges::all_of(cookie.name, isTokenCharacter) &&
         std::ranges::all_of(cookie.value, printable);
}

}  // namespace pindlewick::site
