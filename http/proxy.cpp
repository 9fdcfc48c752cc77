/*
 * Holds the process's proxy choice in one mutex-guarded value and turns it, together with the
 * environment and the system setting, into libcurl's options for one transfer. ScopedProxyChoice
 * swaps its choice in and swaps the earlier one back when destroyed, so scopes nested on one
 * thread restore each other in reverse order. For the surroundings choice, a proxy named by the
 * environment leaves everything to libcurl; otherwise the system's server and bypass strings are
 * translated into libcurl's syntax.
 */
#include "http/proxy.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "http/proxy_decision.h"

namespace pindlewick {
namespace {

std::mutex guard;
ProxyChoice current;

ProxyChoice exchange(ProxyChoice next) {
  const std::scoped_lock lock(guard);
  return std::exchange(current, std::move(next));
}

// Compares ASCII letters without regard to case, so "HTTP=" in the setting matches the scheme
// "http"; every other byte must be equal.
bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The pieces of a list, empty ones dropped.
std::vector<std::string_view> piecesOf(std::string_view list, std::string_view separators) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = std::min(list.find_first_of(separators, start), list.size());
    // Separators in a row give end == start and no piece, so "a;;b" yields "a" and "b".
    if (end > start) pieces.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// One proxy for every scheme ("host:port"), or one per scheme
// ("http=host:port;https=host:port"), where a scheme without one goes direct.
std::string serverForScheme(std::string_view server, std::string_view scheme) {
  const std::vector<std::string_view> entries = piecesOf(server, "; \t");
  // Without any '=', the first piece serves every scheme, so "host:8080" answers both http and
  // https; with '=', a scheme missing from the list gets "" and goes direct.
  if (server.find('=') == std::string_view::npos) return entries.empty() ? "" : std::string(entries.front());
  for (const std::string_view entry : entries) {
    const std::size_t equals = entry.find('=');
    if (equals != std::string_view::npos && sameLetters(entry.substr(0, equals), scheme)) {
      return std::string(entry.substr(equals + 1));
    }
  }
  return {};
}

// "10.*" or "192.168.*" as the address block libcurl understands; "" for
// anything else.
std::string addressBlockOf(std::string_view pattern) {
  // Callers pass only entries ending in ".*", so dropping two characters leaves the given octets:
  // "192.168.*" gives 192 and 168, padded to "192.168.0.0.", whose last dot becomes the slash
  // before 16.
  const std::vector<std::string_view> octets = piecesOf(pattern.substr(0, pattern.size() - 2), ".");
  if (octets.empty() || octets.size() > 3) return {};
  std::string block;
  for (const std::string_view octet : octets) {
    if (octet.size() > 3 || octet.find_first_not_of("0123456789") != std::string_view::npos) return {};
    block += std::string(octet) + ".";
  }
  for (std::size_t i = octets.size(); i < 4; ++i) block += "0.";
  block.back() = '/';
  return block + std::to_string(octets.size() * 8);
}

// The system's bypass entries that libcurl can follow: a host, "*.domain"
// (libcurl's "domain" covers its subdomains), "*", and "a.b.*" address
// blocks. "<local>" (names without a dot) and other wildcards have no
// counterpart and are left out.
std::string noProxyOf(std::string_view bypass) {
  std::string hosts;
  for (const std::string_view entry : piecesOf(bypass, ";, \t")) {
    std::string host;
    if (entry == "*") {
      host = "*";
    } else if (entry.starts_with("*.") && entry.find('*', 1) == std::string_view::npos) {
      host = entry.substr(2);
    } else if (entry.ends_with(".*")) {
      host = addressBlockOf(entry);
    } else if (entry.find_first_of("*<") == std::string_view::npos) {
      host = entry;
    }
    if (!host.empty()) hosts += (hosts.empty() ? "" : ",") + host;
  }
  return hosts;
}

}  // namespace

ScopedProxyChoice::ScopedProxyChoice(ProxyChoice choice) : previous_(exchange(std::move(choice))) {}

ScopedProxyChoice::~ScopedProxyChoice() { exchange(std::move(previous_)); }

ProxyChoice proxyChoiceInForce() {
  const std::scoped_lock lock(guard);
  return current;
}

ProxyOptions proxyOptions(const ProxyChoice& choice, bool environmentNamesProxy,
                          const std::optional<SystemProxySetting>& system, std::string_view scheme) {
  switch (choice.kind) {
    // The empty bypass list overrides the environment's no_proxy, so every host goes through the
    // named proxy.
    case ProxyChoice::Kind::named: return {choice.address, ""};
    case ProxyChoice::Kind::none: return {"", ""};
    case ProxyChoice::Kind::surroundings: break;
  }
  // Both stay unset, so libcurl reads the variables itself, no_proxy included, and the system
  // setting is not consulted.
  if (environmentNamesProxy) return {std::nullopt, std::nullopt};
  if (system) return {serverForScheme(system->server, scheme), noProxyOf(system->bypass)};
  return {"", ""};
}

bool environmentNamesProxy() {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace pindlewick
