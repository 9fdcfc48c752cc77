#include "site/file_name.h"

#include <gtest/gtest.h>

#include "text/file_name.h"

namespace pindlewick::site {
namespace {

struct NameCase {
  const char* videoTitle;
  const char* partTitle;
  int number;
  int partCount;
  const char* name;
};

TEST(PartFileName, Rules) {
  const NameCase cases[] = {
      // several parts: P, the number padded to the digits of the count, the part's title
      {"视频", "第三集 安装", 3, 12, "P03 第三集 安装.mp4"},
      {"视频", "片头", 7, 9, "P7 片头.mp4"},
      {"视频", "结尾", 116, 116, "P116 结尾.mp4"},
      {"视频", "开始", 1, 1000, "P0001 开始.mp4"},
      // one part: the video's title
      {"完整视频", "无关", 1, 1, "完整视频.mp4"},
      // reserved characters become full-width, controls go
      {"v", "a/b\\c:d*e?f\"g<h>i|j", 1, 2, "P1 a／b＼c：d＊e？f＂g＜h＞i｜j.mp4"},
      {"a\tb\nc\x7f" "d\u0085e", "", 1, 1, "abcde.mp4"},
      // so do direction and format characters, before blanks are trimmed
      {"v", " \u202E\u200F ", 3, 3, "P3.mp4"},
      {"v", "\u202Egpj.exe", 1, 2, "P1 gpj.exe.mp4"},
      // blanks at both ends and dots at the end are trimmed, inner ones stay
      {"  . a. b .  \u3000", "", 1, 1, ". a. b.mp4"},
      {"v", "\u3000 第二集 . ", 2, 2, "P2 第二集.mp4"},
      {"v", "", 2, 2, "P2.mp4"},
      // names left empty, "." or ".."
      {"", "", 4, 1, "P4.mp4"},
      {" . ", "", 1, 1, "P1.mp4"},
      {"..", "", 1, 1, "P1.mp4"},
      {"\x01\x02", "", 1, 1, "P1.mp4"},
      // characters outside code page 936 stay as they are
      {"v", "🎬 한국어 ภาษาไทย", 1, 3, "P1 🎬 한국어 ภาษาไทย.mp4"},
      // bytes that are not UTF-8 are dropped
      {"a\xff\xc0\x80" "b", "", 1, 1, "ab.mp4"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(partFileName(c.videoTitle, c.partTitle, c.number, c.partCount), c.name)
        << c.videoTitle << " / " << c.partTitle;
  }
}

TEST(PartFileName, LongNamesAreCutKeepingTheExtension) {
  // ASCII counts the same on every file system; the rest of the cut is
  // storableFileName's.
  const std::size_t room = kLongestStoredName - kPartSuffix.size();
  EXPECT_EQ(partFileName("v", std::string(300, 'a'), 1, 2), "P1 " + std::string(room - 7, 'a') + ".mp4");
  EXPECT_EQ(partFileName(std::string(room - 4, 'a'), "", 1, 1), std::string(room - 4, 'a') + ".mp4");
}

}  // namespace
}  // namespace pindlewick::site
