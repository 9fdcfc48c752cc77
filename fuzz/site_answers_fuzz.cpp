// The readers of the site's API answers on arbitrary bodies: each body is
// read as every kind of answer, as a site gone wrong could send any of them.
#include <string>

#include "fuzz/fuzz_support.h"
#include "site/answers.h"

namespace pindlewick::fuzz {
namespace {

void checkAnswers(const site::SiteReply& reply) {
  const site::SiteAnswer<site::VideoInfo> view = site::readView(reply);
  if (const auto* video = std::get_if<site::VideoInfo>(&view)) {
    require(!video->pages.empty(), "a video that was read has a part");
  }
  const site::SiteAnswer<site::WbiKeys> nav = site::readNav(reply);
  if (const auto* keys = std::get_if<site::WbiKeys>(&nav)) {
    require(keys->imgKey.size() + keys->subKey.size() >= 64, "the keys that were read hold 64 characters");
  }
  site::readFinger(reply);
  const site::SiteAnswer<site::StreamLinks> stream = site::readPlayurl(reply);
  const auto* links = std::get_if<site::StreamLinks>(&stream);
  if (links) require(!links->url.empty(), "a stream that was read has a link");
  if (site::carriesVoucher(reply)) require(!links, "an answer with a voucher gives no stream");
}

}  // namespace
}  // namespace pindlewick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pindlewick::site::SiteReply reply{true, 200, std::string(reinterpret_cast<const char*>(data), size)};
  pindlewick::fuzz::checkAnswers(reply);
  return 0;
}
