#include "app/win32/gdi_text.h"

#include "app/window_layout.h"

namespace pindlewick {
namespace {

// Called for a face that matches; a named function, as Windows calls it in
// its own convention (stdcall on 32-bit Windows), which no lambda converts to.
int CALLBACK noteFacePresent(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM flag) {
  *reinterpret_cast<bool*>(flag) = true;
  return 0;
}

// The first of the layout's font families present; the code page still
// steers Windows' font mapper to a face with Chinese glyphs if none is.
std::wstring installedFaceName() {
  HDC screen = ::GetDC(nullptr);
  std::wstring found = wideFromUtf8(kFontFamilies.front());
  for (const std::string_view family : kFontFamilies) {
    const std::wstring face = wideFromUtf8(family);
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpynW(wanted.lfFaceName, face.c_str(), LF_FACESIZE);
    bool present = false;
    ::EnumFontFamiliesExW(screen, &wanted, noteFacePresent, reinterpret_cast<LPARAM>(&present), 0);
    if (present) {
      found = face;
      break;
    }
  }
  ::ReleaseDC(nullptr, screen);
  return found;
}

}  // namespace

HFONT createFont(int pixels, UINT dpi) {
  static const std::wstring face = installedFaceName();
  return ::CreateFontW(-scaled(pixels, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, face.c_str());
}


std::wstring wideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

}  // namespace pindlewick
