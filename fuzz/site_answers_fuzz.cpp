// The readers of the site's API answers on arbitrary bodies: each body is
// read as every kind of answer, as a site gone wrong could send any of them.
#include <string>

#include "fuzz/fuzz_support.h"
#include "site/answers.h"
#include "site/stream_choice.h"

namespace pindlewick::fuzz {
namespace {

// The DASH reader, and the choice made from what it read.
void checkDash(const site::SiteReply& reply) {
  const site::SiteAnswer<site::PlayStreams> play = site::readPlayStreams(reply);
  const auto* streams = std::get_if<site::PlayStreams>(&play);
  if (site::carriesVoucher(reply)) require(!streams, "an answer with a voucher gives no streams");
  const auto* dash = streams ? std::get_if<site::DashStreams>(streams) : nullptr;
  if (!dash) return;
  require(!dash->video.empty(), "a DASH answer that was read has a video stream");
  site::StreamPreferences best;
  best.bestAudio = true;
  for (const site::StreamPreferences& preferences : {site::StreamPreferences{}, best}) {
    const site::StreamChoice choice = site::chooseStreams(*dash, preferences);
    require(!choice.video.empty(), "a video stream is chosen");
    for (const auto& candidate : choice.video) require(!candidate.links.empty(), "a chosen stream has a link");
    const std::size_t sounds = dash->audio.size() + dash->dolby.size() + (dash->hiRes ? 1 : 0);
    require(choice.audio.size() == sounds, "every sound offered is a candidate");
  }
}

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
  checkDash(reply);
}

}  // namespace
}  // namespace pindlewick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pindlewick::site::SiteReply reply{true, 200, std::string(reinterpret_cast<const char*>(data), size)};
  pindlewick::fuzz::checkAnswers(reply);
  return 0;
}
