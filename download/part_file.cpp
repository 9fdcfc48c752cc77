#include "download/part_file.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "download/local_file.h"

namespace pindlewick {
namespace {

constexpr std::string_view kTotalKey = "total ";
constexpr std::string_view kValidatorKey = "if-range ";
constexpr std::string_view kResourceKey = "resource ";
constexpr std::string_view kDoneKey = "done ";

std::filesystem::path originPathOf(const std::filesystem::path& part) {
  std::filesystem::path origin = part;
  origin += ".meta";
  return origin;
}

std::optional<std::int64_t> numberIn(std::string_view text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc{} || end != text.data() + text.size() || number < 0) return std::nullopt;
  return number;
}

std::optional<std::int64_t> totalIn(std::string_view line) {
  if (!line.starts_with(kTotalKey)) return std::nullopt;
  const std::optional<std::int64_t> total = numberIn(line.substr(kTotalKey.size()));
  return total > 0 ? total : std::nullopt;
}

// What the file at path holds; nothing when it cannot be read.
std::optional<std::string> contentsOf(const std::filesystem::path& path) {
  LocalFile file = LocalFile::open(path, LocalFile::Mode::read);
  if (!file.isOpen()) return std::nullopt;
  std::string contents;
  char buffer[4096];
  for (;;) {
    const std::optional<std::size_t> got = file.read(buffer, sizeof buffer);
    if (!got) return std::nullopt;
    if (*got == 0) return contents;
    contents.append(buffer, *got);
  }
}

// The line that starts at from, without its end; from moves past it.
std::optional<std::string_view> lineAt(std::string_view text, std::size_t& from) {
  const std::size_t end = text.find('\n', from);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = text.substr(from, end - from);
  from = end + 1;
  return line;
}

// "done A-B C-D": spans A to B and C to D (B and D not included), in order,
// apart, none empty, none past total; nothing for anything else.
std::optional<std::vector<ByteSpan>> doneIn(std::string_view line, std::int64_t total) {
  if (!line.starts_with(kDoneKey)) return std::nullopt;
  line.remove_prefix(kDoneKey.size());
  std::vector<ByteSpan> spans;
  std::int64_t previousEnd = -1;
  while (!line.empty()) {
    const std::string_view word = line.substr(0, line.find(' '));
    line.remove_prefix(std::min(line.size(), word.size() + 1));
    const std::size_t dash = word.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::optional<std::int64_t> first = numberIn(word.substr(0, dash));
    const std::optional<std::int64_t> end = numberIn(word.substr(dash + 1));
    if (!first || !end || *first <= previousEnd || *first >= *end || *end > total) return std::nullopt;
    spans.push_back({*first, *end});
    previousEnd = *end;
  }
  return spans;
}

std::string doneLine(const std::vector<ByteSpan>& spans) {
  std::string line(kDoneKey);
  for (const ByteSpan& span : spans) {
    if (&span != &spans.front()) line += ' ';
    line += std::to_string(span.first) + "-" + std::to_string(span.end);
  }
  return line + "\n";
}

}  // namespace

std::filesystem::path partPathOf(const std::filesystem::path& target) {
  std::filesystem::path part = target;
  part += ".part";
  return part;
}

std::optional<PartOrigin> readOrigin(const std::filesystem::path& part) {
  const std::optional<std::string> text = contentsOf(originPathOf(part));
  if (!text) return std::nullopt;
  std::size_t at = 0;
  const std::optional<std::string_view> totalLine = lineAt(*text, at);
  const std::optional<std::string_view> validatorLine = lineAt(*text, at);
  if (!totalLine || !validatorLine) return std::nullopt;  // cut short
  const std::optional<std::int64_t> total = totalIn(*totalLine);
  if (!total || !validatorLine->starts_with(kValidatorKey)) return std::nullopt;
  PartOrigin origin{*total, std::string(validatorLine->substr(kValidatorKey.size()))};
  // Kept only when the caller named the resource, and when several
  // connections wrote.
  std::optional<std::string_view> line = lineAt(*text, at);
  if (line && line->starts_with(kResourceKey)) {
    origin.resource = line->substr(kResourceKey.size());
    line = lineAt(*text, at);
  }
  if (line) {
    origin.done = doneIn(*line, origin.total);
    if (!origin.done) return std::nullopt;
  }
  return origin;
}

bool keepOrigin(const std::filesystem::path& part, const std::optional<PartOrigin>& origin) {
  const std::filesystem::path path = originPathOf(part);
  if (!origin) return removeFile(path);
  const std::string text = std::string(kTotalKey) + std::to_string(origin->total) + "\n" +
                           std::string(kValidatorKey) + origin->validator + "\n" +
                           (origin->resource.empty() ? "" : std::string(kResourceKey) + origin->resource + "\n") +
                           (origin->done ? doneLine(*origin->done) : "");
  // Written beside and moved over it, so that a process stopped meanwhile
  // leaves the old record or the new one, never half of one. Its suffix is
  // no longer than ".meta", so its name fits wherever the record's does.
  std::filesystem::path written = part;
  written += ".mnew";
  LocalFile file = LocalFile::open(written, LocalFile::Mode::rewrite);
  return file.isOpen() && file.write(text.data(), text.size()) && file.close() && replaceFile(written, path);
}

bool replaceTargetWith(const std::filesystem::path& part, const std::filesystem::path& target) {
  if (!replaceFile(part, target)) return false;
  // A stale origin beside no part misleads nobody: a new part writes its own.
  removeFile(originPathOf(part));
  return true;
}

}  // namespace pindlewick
