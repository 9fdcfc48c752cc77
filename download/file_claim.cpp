/*
 * Keeps one process-wide set of claimed paths behind one mutex: take adds the path's single
 * spelling and fails on a duplicate, and the destructor removes it.
 */
#include "download/file_claim.h"

#include <mutex>
#include <set>
#include <utility>

#include "download/local_file.h"

namespace pindlewick {
namespace {

std::mutex claimsLock;
std::set<std::filesystem::path>& claimedPaths() {
  static std::set<std::filesystem::path> paths;
  return paths;
}

}  // namespace

std::optional<FileClaim> FileClaim::take(const std::filesystem::path& path) {
  // Spelled first, so two names for one file collide in the set.
  std::filesystem::path key = oneSpellingOf(path);
  const std::lock_guard lock(claimsLock);
  if (!claimedPaths().insert(key).second) return std::nullopt;
  return FileClaim(std::move(key));
}

// The moved-from claim keeps no key, so its destructor releases nothing.
FileClaim::FileClaim(FileClaim&& other) noexcept : key_(std::exchange(other.key_, std::nullopt)) {}

FileClaim::~FileClaim() {
  if (!key_) return;
  const std::lock_guard lock(claimsLock);
  claimedPaths().erase(*key_);
}

}  // namespace pindlewick
