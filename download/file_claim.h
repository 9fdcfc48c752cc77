// Which files downloads of this process are writing, so that two batches
// never write one file at once.
#pragma once

#include <filesystem>
#include <optional>

namespace pindlewick {

// The claim of one download on the file at a path (and on the files kept
// beside it); given up when it goes.
class FileClaim {
 public:
  // Nothing when another claim on the same file is held.
  static std::optional<FileClaim> take(const std::filesystem::path& path);

  FileClaim(FileClaim&& other) noexcept;
  FileClaim& operator=(FileClaim&&) = delete;
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;
  ~FileClaim();

 private:
  explicit FileClaim(std::filesystem::path key) : key_(std::move(key)) {}
  std::optional<std::filesystem::path> key_;  // none once moved from
};

}  // namespace pindlewick
