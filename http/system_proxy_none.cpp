// Systems without a proxy setting of their own beside the environment's
// variables (Linux desktops keep theirs in the environment too).
#include "http/proxy_decision.h"

namespace pindlewick {

std::optional<SystemProxySetting> systemProxySetting() { return std::nullopt; }

}  // namespace pindlewick
