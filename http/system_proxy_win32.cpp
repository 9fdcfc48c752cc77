// Windows' proxy setting for the current user, where the system's settings
// (and the browsers) keep it: the Internet settings in the registry. An
// automatic configuration script is not run; only a proxy named by hand counts.
#include <windows.h>

#include <string>

#include "http/proxy_decision.h"

namespace pindlewick {
namespace {

constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::optional<DWORD> numberValue(const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (::RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

// The value in UTF-8; "" when it is missing. Proxy names and bypass entries
// are ASCII in practice, but nothing is lost either way.
std::string textValue(const wchar_t* name) {
  DWORD size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size < sizeof(wchar_t)) {
    return {};
  }
  std::wstring wide(size / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_SZ, nullptr, wide.data(), &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  wide.resize(size / sizeof(wchar_t) - 1);  // without the closing zero
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                        nullptr);
  return utf8;
}

}  // namespace

std::optional<SystemProxySetting> systemProxySetting() {
  if (numberValue(L"ProxyEnable").value_or(0) == 0) return std::nullopt;
  SystemProxySetting setting{textValue(L"ProxyServer"), textValue(L"ProxyOverride")};
  if (setting.server.empty()) return std::nullopt;
  return setting;
}

}  // namespace pindlewick
