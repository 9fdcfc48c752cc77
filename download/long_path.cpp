#include "download/long_path.h"

#include <vector>

namespace pindlewick {
namespace {

constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::wstring_view kExtendedUnc = L"\\\\?\\UNC\\";

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The names between separators, empty ones dropped.
std::vector<std::wstring_view> namesOf(std::wstring_view path) {
  std::vector<std::wstring_view> names;
  std::size_t start = 0;
  // Runs one step past the end so the last name is flushed; "a\\b" gives a and b, and the empty
  // name between the doubled separators is dropped.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !isSeparator(path[i])) continue;
    if (i > start) names.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  return names;
}

// The names after the root, with "." and ".." resolved and trailing dots and
// spaces dropped, as the system does for a path in the usual form.
std::wstring resolvedTail(const std::vector<std::wstring_view>& names, std::size_t first) {
  std::vector<std::wstring_view> kept;
  for (std::size_t i = first; i < names.size(); ++i) {
    std::wstring_view name = names[i];
    if (name == L"..") {
      // ".." at the root stays at the root.
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.remove_suffix(1);
    if (!name.empty()) kept.push_back(name);
  }
  std::wstring tail;
  for (const std::wstring_view name : kept) tail.append(L"\\").append(name);
  return tail;
}

bool isDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

std::wstring extendedLengthPath(std::wstring_view fullPath) {
  const bool startsWithTwoSeparators = fullPath.size() >= 2 && isSeparator(fullPath[0]) && isSeparator(fullPath[1]);
  if (fullPath.size() >= 3 && isDriveLetter(fullPath[0]) && fullPath[1] == L':' && isSeparator(fullPath[2])) {
    const std::wstring tail = resolvedTail(namesOf(fullPath.substr(3)), 0);
    return std::wstring(kExtended).append(fullPath.substr(0, 2)).append(tail.empty() ? L"\\" : tail);
  }
  // Two separators followed by a character other than ? or . mark a network path. Names 0 and 1
  // are the server and the share, which ".." cannot climb above because the tail starts at 2.
  if (startsWithTwoSeparators && fullPath.size() > 2 && fullPath[2] != L'?' && fullPath[2] != L'.') {
    const std::vector<std::wstring_view> names = namesOf(fullPath);
    if (names.size() < 2) return std::wstring(fullPath);  // no share named
    return std::wstring(kExtendedUnc)
        .append(names[0])
        .append(L"\\")
        .append(names[1])
        .append(resolvedTail(names, 2));
  }
  return std::wstring(fullPath);
}

}  // namespace pindlewick
