// The login on Linux: under the XDG configuration folder, protected by the
// file's mode alone (the user's own key would sit beside it).
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "app/login_store.h"

namespace pindlewick {

namespace {

// A variable naming a folder by its full path; nothing when unset, empty or
// relative.
std::optional<std::filesystem::path> folderNamedBy(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value) return std::nullopt;
  std::filesystem::path folder(value);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> profileFolder() {
  if (const auto configHome = folderNamedBy("XDG_CONFIG_HOME")) return *configHome / "pindlewick";
  if (const auto home = folderNamedBy("HOME")) return *home / ".config" / "pindlewick";
  return std::nullopt;
}

// The mode is given at creation, as the file's is. A folder already there is
// left as the user made it: the file in it is the user's alone either way.
bool makePrivateFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT && folder.has_relative_path()) {
    if (!makePrivateFolder(folder.parent_path())) return false;
    ::mkdir(folder.c_str(), 0700);
  }
  struct stat entry {};
  return ::stat(folder.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

std::optional<std::string> sealed(std::string_view bytes) { return std::string(bytes); }

std::optional<std::string> unsealed(std::string_view stored) { return std::string(stored); }

}  // namespace pindlewick
