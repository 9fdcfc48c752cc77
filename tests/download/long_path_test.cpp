// The extended-length form of a path that the Windows file functions are
// given. Wine takes paths past 260 characters in any form, so the form itself
// is what is checked, here on every platform.
#include "download/long_path.h"

#include <gtest/gtest.h>

namespace pindlewick {
namespace {

std::string shown(std::wstring_view wide) {
  std::string text;
  for (const wchar_t c : wide) text += c < 0x80 ? static_cast<char>(c) : '#';
  return text;
}

TEST(LongPath, TheExtendedFormIsTheFullPathAsTheSystemWouldResolveIt) {
  const std::wstring deep = L"\\" + std::wstring(120, L'd') + L"\\" + std::wstring(120, L'e');
  struct Case {
    std::wstring path;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"C:\\Videos\\P01.mp4", L"\\\\?\\C:\\Videos\\P01.mp4"},
      {L"d:/My Videos//sub/P01.mp4", L"\\\\?\\d:\\My Videos\\sub\\P01.mp4"},
      {L"C:\\a\\.\\b\\..\\c\\P01.mp4", L"\\\\?\\C:\\a\\c\\P01.mp4"},
      {L"C:\\..\\..\\a\\P01.mp4", L"\\\\?\\C:\\a\\P01.mp4"},  // never above the drive
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"C:\\a\\..", L"\\\\?\\C:\\"},
      // Trailing dots and spaces go, as the system drops them from a usual path.
      {L"C:\\folder. .\\name.mp4. ", L"\\\\?\\C:\\folder\\name.mp4"},
      {L"C:\\a\\...\\b", L"\\\\?\\C:\\a\\b"},
      {L"C:\\视频 🎬\\第1集 教程.mp4", L"\\\\?\\C:\\视频 🎬\\第1集 教程.mp4"},
      {L"C:" + deep + L"\\P01.mp4", L"\\\\?\\C:" + deep + L"\\P01.mp4"},
      {L"\\\\server\\share\\Videos\\P01.mp4", L"\\\\?\\UNC\\server\\share\\Videos\\P01.mp4"},
      {L"//server/share/../x/P01.mp4", L"\\\\?\\UNC\\server\\share\\x\\P01.mp4"},  // never above the share
      // Already extended, a device, or not a full path: as it is.
      {L"\\\\?\\C:\\a\\..\\b", L"\\\\?\\C:\\a\\..\\b"},
      {L"\\\\?\\UNC\\server\\share\\b", L"\\\\?\\UNC\\server\\share\\b"},
      {L"\\\\.\\COM1", L"\\\\.\\COM1"},
      {L"\\\\server", L"\\\\server"},
      {L"Videos\\P01.mp4", L"Videos\\P01.mp4"},
      {L"C:P01.mp4", L"C:P01.mp4"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(extendedLengthPath(c.path)), shown(c.expected)) << shown(c.path);
    EXPECT_TRUE(extendedLengthPath(c.path) == c.expected) << shown(c.path);
  }
}

}  // namespace
}  // namespace pindlewick
