// The readers of the user's own cookie on arbitrary texts, each text read
// both as a cookies.txt file and as a Cookie line: whatever they take can
// travel in a Cookie line as it is.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "site/cookie_input.h"

namespace pindlewick::fuzz {
namespace {

bool mentionsSite(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text.find("bilibili.com") != std::string::npos;
}

void checkTaken(const site::Credentials& credentials) {
  require(credentials.refreshToken.empty(), "a given cookie comes without a refresh token");
  std::set<std::string> names;
  for (const site::Cookie& cookie : credentials.cookies) {
    require(site::isSendable(cookie), "every cookie taken can be sent");
    require(names.insert(cookie.name).second, "every name is taken once");
    if (cookie.name == "SESSDATA") {
      require(cookie.value.find_first_of(",*") == std::string::npos, "SESSDATA is taken encoded");
    }
  }
}

}  // namespace
}  // namespace pindlewick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pindlewick;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const site::Credentials fromFile = site::cookiesFromFile(text);
  fuzz::checkTaken(fromFile);
  if (!fuzz::mentionsSite(text)) fuzz::require(fromFile.cookies.empty(), "only the site's cookies are taken");
  fuzz::checkTaken(site::cookiesFromLine(text));
  const std::string issued = site::sessdataAsIssued(text);
  fuzz::require(site::sessdataAsIssued(issued) == issued, "SESSDATA is encoded once");
  return 0;
}
