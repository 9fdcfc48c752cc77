// Which proxy the requests and the downloads of this process go through: one
// policy for both. By default the environment's variables decide (http_proxy,
// https_proxy, all_proxy and no_proxy, as libcurl reads them) and, where none
// names a proxy, the system's setting (Windows' Internet settings); the
// command line's --proxy or --no-proxy overrides both.
#pragma once

#include <string>

namespace pindlewick {

struct ProxyChoice {
  enum class Kind { surroundings, named, none };
  Kind kind = Kind::surroundings;
  std::string address;  // named: the proxy every transfer goes through, as typed
};

// Puts a choice in force for every transfer the process starts while the
// instance lives (the command line's run, a test).
class ScopedProxyChoice {
 public:
  explicit ScopedProxyChoice(ProxyChoice choice);
  ~ScopedProxyChoice();
  ScopedProxyChoice(const ScopedProxyChoice&) = delete;
  ScopedProxyChoice& operator=(const ScopedProxyChoice&) = delete;

 private:
  ProxyChoice previous_;
};

ProxyChoice proxyChoiceInForce();

}  // namespace pindlewick
