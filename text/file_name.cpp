#include "text/file_name.h"

#include <algorithm>
#include <cctype>

#include "text/reserved_characters.h"

namespace pindlewick {
namespace {

// The length of the UTF-8 sequence at the start of text (0 when the bytes
// there are not one), and the code point it holds.
struct Utf8Char {
  std::size_t length = 0;
  char32_t codePoint = 0;
};

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

Utf8Char firstChar(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {1, lead};
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return {};
  char32_t codePoint = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!isContinuation(byte)) return {};
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  constexpr char32_t kShortestOf[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (codePoint < kShortestOf[length] || codePoint > 0x10FFFF || surrogate) return {};
  return {length, codePoint};
}

// The longest start of text (valid UTF-8) within limit units.
std::string_view cutToUnits(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  for (std::size_t units = 0; end < text.size();) {
    const Utf8Char c = firstChar(text.substr(end));
    units += fileNameUnits(c.codePoint);
    if (c.length == 0 || units > limit) break;
    end += c.length;
  }
  return text.substr(0, end);
}

// A name in the two parts a cut keeps apart: the extension (from its last
// dot, when that dot does not start the name) and what stands before it.
struct NameParts {
  std::string_view stem;
  std::string_view extension;
};

NameParts partsOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

// stem + tag + extension, the stem cut so that the whole still fits. An
// extension that leaves no room is cut along with the rest.
std::string fitted(NameParts parts, std::string_view tag = {}) {
  const std::size_t limit = kLongestStoredName - kPartSuffix.size();
  const std::size_t kept = fileNameLength(tag) + fileNameLength(parts.extension);
  if (kept >= limit) return std::string(cutToUnits(std::string(parts.stem) + std::string(tag) +
                                                       std::string(parts.extension), limit));
  return std::string(cutToUnits(parts.stem, limit - kept)) + std::string(tag) + std::string(parts.extension);
}

std::string foldedAscii(std::string_view name) {
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return folded;
}

}  // namespace

std::size_t fileNameLength(std::string_view name) {
  std::size_t units = 0;
  while (!name.empty()) {
    const Utf8Char c = firstChar(name);
    const std::size_t length = std::max<std::size_t>(c.length, 1);
    units += c.length == 0 ? 1 : fileNameUnits(c.codePoint);
    name.remove_prefix(length);
  }
  return units;
}

std::string storableCharacters(std::string_view text) {
  std::string storable;
  while (!text.empty()) {
    const Utf8Char c = firstChar(text);
    if (c.length == 0) {
      text.remove_prefix(1);
      continue;
    }
    if (const std::string_view fullWidth = fullWidthOfReserved(c.codePoint); !fullWidth.empty()) {
      storable += fullWidth;
    } else if (!isHiddenInNames(c.codePoint)) {
      storable += text.substr(0, c.length);
    }
    text.remove_prefix(c.length);
  }
  return storable;
}

std::string storableFileName(std::string_view name) {
  std::string storable = storableCharacters(name);
  if (namesDevice(storable)) storable.insert(0, "_");
  return fitted(partsOf(storable));
}

std::string BatchNames::claim(const std::string& key, std::string_view name) {
  if (const auto given = byKey_.find(key); given != byKey_.end()) return given->second;
  const std::string storable = storableFileName(name);
  std::string chosen = storable;
  for (int copy = 2; takenFolded_.contains(foldedAscii(chosen)); ++copy) {
    chosen = fitted(partsOf(storable), " (" + std::to_string(copy) + ")");
  }
  takenFolded_.insert(foldedAscii(chosen));
  byKey_.emplace(key, chosen);
  return chosen;
}

}  // namespace pindlewick
