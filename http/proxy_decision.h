// How the proxy policy (http/proxy.h) becomes libcurl's options for one
// transfer: a pure decision, and what it is decided from. Internal: the
// request and the download reach it through curl::setProxyFor.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "http/proxy.h"

namespace pindlewick {

// The system's proxy setting for the current user, in its own syntax:
// server "host:port" or "http=host:port;https=host:port", bypass
// "<local>;*.example.com;10.*".
struct SystemProxySetting {
  std::string server;
  std::string bypass;
};

// What libcurl is told.
struct ProxyOptions {
  // nullopt: libcurl reads the environment's variables itself, for each
  // connection, redirects included. "": no proxy.
  std::optional<std::string> proxy;
  // Hosts that go direct, in libcurl's syntax; nullopt: the environment's no_proxy.
  std::optional<std::string> noProxy;
  bool operator==(const ProxyOptions&) const = default;
};

// For a transfer whose URL has this scheme ("http", "https").
ProxyOptions proxyOptions(const ProxyChoice& choice, bool environmentNamesProxy,
                          const std::optional<SystemProxySetting>& system, std::string_view scheme);

// Whether a variable libcurl reads names a proxy (no_proxy alone names none).
bool environmentNamesProxy();

// The platform's adapter (system_proxy_win32.cpp, system_proxy_none.cpp):
// the setting when a proxy is switched on, else nullopt.
std::optional<SystemProxySetting> systemProxySetting();

}  // namespace pindlewick
