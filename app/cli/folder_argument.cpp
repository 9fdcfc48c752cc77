/*
 * Replaces a trailing quote with a backslash and returns any other argument unchanged.
 */
#include "app/cli/folder_argument.h"

namespace pindlewick {

std::string folderMeantOnWindows(std::string_view argument) {
  std::string folder(argument);
  if (folder.ends_with('"')) folder.back() = '\\';
  return folder;
}

}  // namespace pindlewick
