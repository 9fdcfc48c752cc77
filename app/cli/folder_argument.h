// The folder argument as a Windows user typed it. The C runtime that splits
// a Windows command line reads a backslash before a quote as an escaped
// quote, so "E:\My Videos\" (as cmd.exe completes a folder's name, and as
// anyone quotes a folder with spaces) arrives as E:\My Videos" .
#pragma once

#include <string>
#include <string_view>

namespace pindlewick {

// A quote cannot be part of a Windows name, so a quote that ends the folder
// argument stands for the backslash that was swallowed: E:\My Videos" is
// read as E:\My Videos\ . Anything else is kept as it is.
std::string folderMeantOnWindows(std::string_view argument);

}  // namespace pindlewick
