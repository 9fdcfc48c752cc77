// readAddress on arbitrary typed or pasted texts, and resolveLocation on
// arbitrary Location values relative to the address that answered.
#include <string>

#include "fuzz/fuzz_support.h"
#include "site/address.h"
#include "site/bvid.h"

namespace pindlewick::fuzz {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool isWebAddress(std::string_view text) {
  return startsWithIgnoringCase(text, "http://") || startsWithIgnoringCase(text, "https://");
}

// The address a reading names, or "" when it names a video or nothing.
std::string checkReading(const std::string& typed) {
  const site::AddressReading reading = site::readAddress(typed);
  if (const auto* video = std::get_if<site::NamesVideo>(&reading)) {
    require(site::aidOfBvid(video->bvid).has_value(), "a video is named by a valid BV id");
  }
  if (const auto* list = std::get_if<site::NamesCollection>(&reading)) {
    require(list->mid > 0 && list->seasonId > 0, "a collection is named by its owner and id");
  }
  if (const auto* list = std::get_if<site::NamesSeries>(&reading)) {
    require(list->mid > 0 && list->seriesId > 0, "a series is named by its owner and id");
  }
  if (const auto* bangumi = std::get_if<site::NamesBangumi>(&reading)) {
    require(bangumi->id > 0, "a bangumi id is above 0");
  }
  const auto* follow = std::get_if<site::FollowAddress>(&reading);
  if (!follow) return {};
  // Together with the loop below, an address to follow must be an http or https address made only
  // of printable ASCII, with no spaces or control bytes.
  require(isWebAddress(follow->url), "an address to follow is an http(s) address");
  for (const char c : follow->url) {
    const auto byte = static_cast<unsigned char>(c);
    require(byte > 0x20 && byte < 0x7F, "an address to follow is printable ASCII");
  }
  return follow->url;
}

// A reference has a scheme when its first ':' comes before any '/', '?' or '#' and is not its
// first character: "mailto:x" has one, "/a:b" and ":x" do not.
bool hasScheme(std::string_view reference) {
  const std::size_t colon = reference.find_first_of(":/?#");
  return colon != std::string_view::npos && colon > 0 && reference[colon] == ':';
}

void checkLocation(const std::string& from, const std::string& location) {
  const std::string resolved = site::resolveLocation(from, location);
  // hostOf runs on every resolved address; only that it returns is checked.
  site::hostOf(resolved);
  if (hasScheme(location)) return;
  require(resolved.starts_with(from.substr(0, from.find(':') + 1)), "a relative location keeps the scheme");
  require(!site::leavesHttps(from, resolved), "a relative location never leaves https");
}

}  // namespace
}  // namespace pindlewick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pindlewick::fuzz;
  FuzzedDataProvider input(data, size);
  // The typed text takes at most 512 bytes; whatever is left becomes the Location value.
  const std::string typed = input.ConsumeRandomLengthString(512);
  const std::string location = input.ConsumeRemainingBytesAsString();
  const std::string followed = checkReading(typed);
  // When the reading gave no address, a fixed https base with a path, query and fragment is used.
  checkLocation(followed.empty() ? "https://b23.tv/s/a?x=1#f" : followed, location);
  return 0;
}
