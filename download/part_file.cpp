#include "download/part_file.h"

#include <charconv>
#include <fstream>
#include <string_view>
#include <system_error>

#include "download/local_file.h"

namespace pindlewick {
namespace {

constexpr std::string_view kTotalKey = "total ";
constexpr std::string_view kValidatorKey = "if-range ";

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

}  // namespace

std::filesystem::path partPathOf(const std::filesystem::path& target) {
  std::filesystem::path part = target;
  part += ".part";
  return part;
}

std::optional<PartOrigin> readOrigin(const std::filesystem::path& part) {
  std::ifstream file(originPathOf(part), std::ios::binary);
  std::string totalLine, validatorLine;
  if (!std::getline(file, totalLine) || !std::getline(file, validatorLine)) return std::nullopt;
  const std::optional<std::int64_t> total = totalIn(totalLine);
  if (!total || !std::string_view(validatorLine).starts_with(kValidatorKey)) return std::nullopt;
  return PartOrigin{*total, validatorLine.substr(kValidatorKey.size())};
}

bool keepOrigin(const std::filesystem::path& part, const std::optional<PartOrigin>& origin) {
  const std::filesystem::path path = originPathOf(part);
  if (!origin) {
    std::error_code error;
    std::filesystem::remove(path, error);
    return !error;
  }
  const std::string text = std::string(kTotalKey) + std::to_string(origin->total) + "\n" +
                           std::string(kValidatorKey) + origin->validator + "\n";
  LocalFile file = LocalFile::open(path, LocalFile::Mode::rewrite);
  return file.isOpen() && file.write(text.data(), text.size()) && file.close();
}

bool replaceTargetWith(const std::filesystem::path& part, const std::filesystem::path& target) {
  if (!replaceFile(part, target)) return false;
  // A stale origin beside no part misleads nobody: a new part writes its own.
  std::error_code ignored;
  std::filesystem::remove(originPathOf(part), ignored);
  return true;
}

}  // namespace pindlewick
