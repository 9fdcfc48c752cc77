// File names on POSIX: the limit counts bytes of UTF-8, and no name is a device.
#include "text/file_name.h"

namespace pindlewick {

std::size_t fileNameUnits(char32_t codePoint) {
  if (codePoint < 0x80) return 1;
  if (codePoint < 0x800) return 2;
  return codePoint < 0x10000 ? 3 : 4;
}

bool namesDevice(std::string_view) { return false; }

}  // namespace pindlewick
