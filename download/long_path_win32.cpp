#include <system_error>

#include "download/long_path.h"

namespace pindlewick {

std::wstring systemPathOf(const std::filesystem::path& path) {
  // GetFullPathNameW, which knows each drive's current folder.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return extendedLengthPath(error ? path.native() : absolute.native());
}

}  // namespace pindlewick
