// The folder argument after the Windows C runtime has split the command line.
#include "app/cli/folder_argument.h"

#include <gtest/gtest.h>

namespace pindlewick {
namespace {

TEST(FolderArgument, AClosingQuoteStandsForTheBackslashBeforeIt) {
  struct Case {
    std::string_view argument;  // as the C runtime hands it over
    std::string_view folder;
  };
  const Case cases[] = {
      {"E:\\My Videos\"", "E:\\My Videos\\"},  // typed "E:\My Videos\"
      {"E:\"", "E:\\"},                         // typed "E:\"
      {"\\\\server\\share\\视频 🎬\"", "\\\\server\\share\\视频 🎬\\"},
      {"E:\\My Videos\\", "E:\\My Videos\\"},   // typed "E:\My Videos\\" or without quotes
      {"E:\\Videos", "E:\\Videos"},
      {"E:\\a\"b\\", "E:\\a\"b\\"},  // a quote inside is the system's to refuse
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(folderMeantOnWindows(c.argument), c.folder) << c.argument;
}

}  // namespace
}  // namespace pindlewick
