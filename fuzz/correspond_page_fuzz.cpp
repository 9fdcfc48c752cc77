// readRefreshCsrf on arbitrary pages: whatever it takes is 32 hex digits the
// page holds inside the element it names, and reads back alone the same.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"
#include "site/cookie_refresh.h"

namespace pindlewick::fuzz {
namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void check(std::string_view page) {
  const std::optional<std::string> csrf = site::readRefreshCsrf(page);
  if (!csrf) return;
  require(csrf->size() == 32 && std::all_of(csrf->begin(), csrf->end(), isHexDigit), "it is 32 hex digits");
  const std::size_t id = page.find("id=\"1-name\"");
  require(id != std::string_view::npos && page.find(*csrf, id) != std::string_view::npos,
          "it is in the page after the element's id");
  require(site::readRefreshCsrf("<div id=\"1-name\">" + *csrf + "</div>") == csrf, "it reads back alone");
}

}  // namespace
}  // namespace pindlewick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pindlewick::fuzz::check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
