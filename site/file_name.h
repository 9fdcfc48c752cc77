// The names the parts of a video are saved under.
#pragma once

#include <string>
#include <string_view>

namespace pindlewick::site {

// The file name (no folder) of part `number` of a video with partCount parts,
// in UTF-8 and ending in ".mp4": "P" + the number, zero-padded to the digits
// of partCount, + " " + the part's title when there are several parts; the
// video's title when there is one. The title's characters are made storable
// first (storableCharacters), then blanks at both ends and dots at the end
// are trimmed; a name left empty becomes "P" + the number; the whole is a
// storableFileName (cut to fit, the extension kept).
std::string partFileName(std::string_view videoTitle, std::string_view partTitle, int number,
                         int partCount);

}  // namespace pindlewick::site
