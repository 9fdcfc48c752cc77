// What the Win32 window and its dialogs share for drawing: the layout's
// pixels at a DPI, UTF-8 to and from Windows' UTF-16, and the layout's font.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace pindlewick {

inline constexpr int kBaseDpi = 96;  // the DPI of the layout's pixels

// The layout's pixels at dpi.
inline int scaled(int pixels, UINT dpi) { return ::MulDiv(pixels, static_cast<int>(dpi), kBaseDpi); }

std::wstring wideFromUtf8(std::string_view utf8);
std::string utf8FromWide(std::wstring_view wide);

// The layout's font, sized in pixels at dpi.
HFONT createFont(int pixels, UINT dpi);

struct FontDeleter {
  void operator()(HFONT font) const { ::DeleteObject(font); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

}  // namespace pindlewick
