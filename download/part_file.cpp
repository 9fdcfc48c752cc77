#include "download/part_file.h"

#include <charconv>
#include <string_view>

#include "download/local_file.h"

namespace pindlewick {
namespace {

constexpr std::string_view kTotalKey = "total ";
constexpr std::string_view kValidatorKey = "if-range ";
constexpr std::string_view kResourceKey = "resource ";

std::filesystem::path originPathOf(const std::filesystem::path& part) {
  std::filesystem::path origin = part;
  origin += ".meta";
  return origin;
}

std::optional<std::int64_t> totalIn(std::string_view line) {
  if (!line.starts_with(kTotalKey)) return std::nullopt;
  line.remove_prefix(kTotalKey.size());
  std::int64_t total = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), total);
  if (error != std::errc{} || end != line.data() + line.size() || total <= 0) return std::nullopt;
  return total;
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
  // Kept only when the caller named the resource.
  const std::optional<std::string_view> resourceLine = lineAt(*text, at);
  if (resourceLine && resourceLine->starts_with(kResourceKey)) {
    origin.resource = resourceLine->substr(kResourceKey.size());
  }
  return origin;
}

bool keepOrigin(const std::filesystem::path& part, const std::optional<PartOrigin>& origin) {
  const std::filesystem::path path = originPathOf(part);
  if (!origin) return removeFile(path);
  const std::string text = std::string(kTotalKey) + std::to_string(origin->total) + "\n" +
                           std::string(kValidatorKey) + origin->validator + "\n" +
                           (origin->resource.empty() ? "" : std::string(kResourceKey) + origin->resource + "\n");
  LocalFile file = LocalFile::open(path, LocalFile::Mode::rewrite);
  return file.isOpen() && file.write(text.data(), text.size()) && file.close();
}

bool replaceTargetWith(const std::filesystem::path& part, const std::filesystem::path& target) {
  if (!replaceFile(part, target)) return false;
  // A stale origin beside no part misleads nobody: a new part writes its own.
  removeFile(originPathOf(part));
  return true;
}

}  // namespace pindlewick
