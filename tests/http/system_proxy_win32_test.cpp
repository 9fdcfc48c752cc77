// Windows' own proxy setting (the Internet settings of the current user),
// followed when no variable of the environment names a proxy.
#include <windows.h>

#include <gtest/gtest.h>

#include "http/proxy.h"
#include "http/proxy_decision.h"
#include "tests/http/http_test_support.h"

namespace pindlewick {
namespace {

using testing::sharedServer;

// The per-user key under HKEY_CURRENT_USER that holds the system's proxy setting.
constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Sets the proxy the way the system's settings do, and removes it afterwards.
class SystemProxy {
 public:
  // Creates the key if it is absent, opening it only for setting values, then turns the proxy on
  // and writes the server and bypass strings.
  SystemProxy(const std::wstring& server, const std::wstring& bypass) {
    ::RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr);
    const DWORD enabled = 1;
    ::RegSetValueExW(key_, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enabled), sizeof(enabled));
    setText(L"ProxyServer", server);
    setText(L"ProxyOverride", bypass);
  }
  ~SystemProxy() {
    // Only the three values are removed, so later tests again read no system proxy; the key itself
    // stays.
    for (const wchar_t* name : {L"ProxyEnable", L"ProxyServer", L"ProxyOverride"}) ::RegDeleteValueW(key_, name);
    ::RegCloseKey(key_);
  }
  SystemProxy(const SystemProxy&) = delete;
  SystemProxy& operator=(const SystemProxy&) = delete;

 private:
  // The byte count includes the terminating null, because REG_SZ data is stored with it.
  void setText(const wchar_t* name, const std::wstring& text) {
    ::RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  HKEY key_ = nullptr;
};

// Widening byte by byte is only right for ASCII text such as the proxy's address.
std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

bool requestWentThroughTinyproxy() {
  HttpRequestArgs args = testing::argsFor("/answer");
  EXPECT_EQ(httpRequest(args), "answer");
  return sharedServer().requests().back().find("(tinyproxy/") != std::string::npos;
}

TEST(SystemProxy, ServesRequestsWhenTheEnvironmentNamesNoProxy) {
  sharedServer().script("/answer", testing::response("200 OK", "", "answer"));
  const testing::Tinyproxy proxy;
  EXPECT_FALSE(systemProxySetting().has_value());
  // Plain HTTP goes to tinyproxy and HTTPS to port 1; the bypass names local hosts and one
  // wildcard domain.
  const SystemProxy setting(L"http=" + wide(proxy.address()) + L";https=127.0.0.1:1", L"<local>;*.example.com");
  const std::optional<SystemProxySetting> read = systemProxySetting();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->server, "http=" + proxy.address() + ";https=127.0.0.1:1");
  EXPECT_EQ(read->bypass, "<local>;*.example.com");

  EXPECT_TRUE(requestWentThroughTinyproxy());
  // An explicit choice of no proxy outranks the system setting while it lives, so the next request
  // goes direct.
  const ScopedProxyChoice none({ProxyChoice::Kind::none, ""});
  EXPECT_FALSE(requestWentThroughTinyproxy());
}

}  // namespace
}  // namespace pindlewick
