#include "download/file_claim.h"

#include <mutex>
#include <set>
#include <system_error>
#include <utility>

namespace pindlewick {
namespace {

std::mutex claimsLock;
std::set<std::filesystem::path>& claimedPaths() {
  static std::set<std::filesystem::path> paths;
  return paths;
}

// One spelling per file: "a/./b.mp4", "a/b.mp4" and a path through a linked
// folder name the same file.
std::filesystem::path keyOf(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path key = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::absolute(path, error).lexically_normal() : key;
}

}  // namespace

std::optional<FileClaim> FileClaim::take(const std::filesystem::path& path) {
  std::filesystem::path key = keyOf(path);
  const std::lock_guard lock(claimsLock);
  if (!claimedPaths().insert(key).second) return std::nullopt;
  return FileClaim(std::move(key));
}

FileClaim::FileClaim(FileClaim&& other) noexcept : key_(std::exchange(other.key_, std::nullopt)) {}

FileClaim::~FileClaim() {
  if (!key_) return;
  const std::lock_guard lock(claimsLock);
  claimedPaths().erase(*key_);
}

}  // namespace pindlewick
