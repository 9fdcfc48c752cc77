#include "text/file_name.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/on_windows.h"

namespace pindlewick {
namespace {

using testing::kOnWindows;

struct NameCase {
  const char* name;
  const char* stored;
  std::optional<const char*> storedOnWindows = std::nullopt;
};

TEST(StorableFileName, ReservedHiddenAndDeviceNames) {
  const NameCase cases[] = {
      // what Windows, FAT or exFAT cannot store, on every system, so a batch
      // saved on Linux can be copied there
      {"a/b\\c:d*e?f\"g<h>i|j.mp4", "a／b＼c：d＊e？f＂g＜h＞i｜j.mp4"},
      // direction and format characters, and controls, leave the name
      {"P1 \u202Egpj.exe.mp4", "P1 gpj.exe.mp4"},
      {"\u200Ea\u200Fb\u202Ac\u202Bd\u202Ce\u202Df\u2066g\u2067h\u2068i\u2069j\uFEFF.mp4", "abcdefghij.mp4"},
      {"a\tb\x7f\u0085c.mp4", "abc.mp4"},
      // neighbours of those ranges stay
      {"\u200Dx\u2029y\u206Az.mp4", "\u200Dx\u2029y\u206Az.mp4"},
      {"a\xff\xc0\x80" "b.mp4", "ab.mp4"},
      // names Windows takes for devices, whatever their extension
      {"con.mp4", "con.mp4", "_con.mp4"},
      {"NUL", "NUL", "_NUL"},
      {"Com1 .x.mp4", "Com1 .x.mp4", "_Com1 .x.mp4"},
      {"COM\u00B9.mp4", "COM\u00B9.mp4", "_COM\u00B9.mp4"},
      {"lpt\u00B2.mp4", "lpt\u00B2.mp4", "_lpt\u00B2.mp4"},
      {"LPT\u00B3", "LPT\u00B3", "_LPT\u00B3"},
      {"COM\u2074.mp4", "COM\u2074.mp4"},
      {"COM0.mp4", "COM0.mp4"},
      {"COM10.mp4", "COM10.mp4"},
      {"console.mp4", "console.mp4"},
  };
  for (const NameCase& c : cases) {
    const std::string expected = kOnWindows && c.storedOnWindows ? *c.storedOnWindows : c.stored;
    EXPECT_EQ(storableFileName(c.name), expected) << c.name;
  }
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(StorableFileName, LongNamesAreCutToFitWithPartBehindThemKeepingTheExtension) {
  const std::size_t room = kLongestStoredName - kPartSuffix.size();
  // ASCII counts the same everywhere.
  EXPECT_EQ(storableFileName(repeated("a", 300) + ".mp4"), repeated("a", room - 4) + ".mp4");
  EXPECT_EQ(storableFileName(repeated("a", room - 4) + ".mp4"), repeated("a", room - 4) + ".mp4");
  // An extension that leaves no room is cut with the rest.
  EXPECT_EQ(storableFileName("a." + repeated("b", 300)), "a." + repeated("b", room - 2));
  // Characters are never split: bytes of UTF-8 on Linux, UTF-16 units on
  // Windows (where an emoji takes two).
  for (const auto& [character, codePoint] : {std::pair{"集", U'\u96c6'}, std::pair{"🎬", U'\U0001F3AC'}}) {
    const std::string name = storableFileName("P1 " + repeated(character, 300) + ".flv");
    EXPECT_EQ(name, "P1 " + repeated(character, (room - 7) / fileNameUnits(codePoint)) + ".flv") << character;
    EXPECT_LE(fileNameLength(name + std::string(kPartSuffix)), kLongestStoredName);
  }
}

TEST(BatchNames, NoTwoPartsShareAName) {
  BatchNames names;
  EXPECT_EQ(names.claim("A#1", "P1 开始.mp4"), "P1 开始.mp4");
  EXPECT_EQ(names.claim("B#1", "P1 开始.mp4"), "P1 开始 (2).mp4");
  EXPECT_EQ(names.claim("C#1", "P1 开始.mp4"), "P1 开始 (3).mp4");
  // Windows and FAT see no difference in the case of ASCII letters.
  EXPECT_EQ(names.claim("D#1", "Intro.mp4"), "Intro.mp4");
  EXPECT_EQ(names.claim("E#1", "INTRO.mp4"), "INTRO (2).mp4");
  // Names that differ only in what a file system cannot store are one name.
  EXPECT_EQ(names.claim("F#1", "a:b.mp4"), "a：b.mp4");
  EXPECT_EQ(names.claim("G#1", "a\u202E:b.mp4"), "a：b (2).mp4");
  // A part asked for again keeps its name.
  EXPECT_EQ(names.claim("B#1", "P1 开始.mp4"), "P1 开始 (2).mp4");
}

TEST(BatchNames, LongNamesThatDifferOnlyPastTheCutStillGetTwoNames) {
  const std::size_t room = kLongestStoredName - kPartSuffix.size();
  BatchNames names;
  EXPECT_EQ(names.claim("A#1", repeated("x", 300) + "1.mp4"), repeated("x", room - 4) + ".mp4");
  EXPECT_EQ(names.claim("B#1", repeated("x", 300) + "2.mp4"), repeated("x", room - 8) + " (2).mp4");
}

}  // namespace
}  // namespace pindlewick
