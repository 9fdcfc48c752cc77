// File names (UTF-8, no folder) that every file system the program writes to
// can store, and that stay unique within a batch. Both resolvers name their
// parts through here.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace pindlewick {

// A download goes into the name plus this until it is complete.
inline constexpr std::string_view kPartSuffix = ".part";
// The longest name with kPartSuffix behind it, in fileNameUnits: NTFS, ext4
// and exFAT all store 255, and a little room is left.
inline constexpr std::size_t kLongestStoredName = 250;

// How much of the file system's limit one character takes: its bytes of
// UTF-8 on POSIX, its UTF-16 units on Windows.
std::size_t fileNameUnits(char32_t codePoint);
// The length of a name in those units.
std::size_t fileNameLength(std::string_view name);

// Whether Windows opens a device, not a file, for this name whatever its
// extension ("con.mp4" is the console, "COM¹" a port); false elsewhere.
bool namesDevice(std::string_view name);

// text with the characters Linux, Windows or FAT reserve in their full-width
// forms, and control, direction and format characters and bytes that are
// not UTF-8 dropped.
std::string storableCharacters(std::string_view text);

// name as every file system stores it: storableCharacters, a "_" in front of
// a device name, and cut on a character boundary, keeping its extension, so
// that it fits kLongestStoredName with kPartSuffix behind it.
std::string storableFileName(std::string_view name);

// The names handed out in one batch, so that no two parts write one file.
class BatchNames {
 public:
  // storableFileName(name) for the part that key stands for, or, when
  // another part already has that name (ASCII letters in either case, as
  // Windows and FAT compare them), that name with " (2)", " (3)" … before
  // its extension. A key asked for again gets its first name back.
  std::string claim(const std::string& key, std::string_view name);

 private:
  std::map<std::string, std::string> byKey_;
  std::set<std::string> takenFolded_;
};

}  // namespace pindlewick
