// The readers of the site's API answers on arbitrary bodies: each body is
// read as every kind of answer, as a site gone wrong could send any of them,
// and as the header block whose Set-Cookie lines a login reads.
#include <string>

#include "fuzz/fuzz_support.h"
#include "site/answers.h"
#include "site/stream_choice.h"

namespace pindlewick::fuzz {
namespace {

// The DASH reader, and the choice made from what it read.
void checkDash(const site::SiteReply& reply) {
  // SiteAnswer is a variant, so get_if gives null unless the reply was read as PlayStreams.
  const site::SiteAnswer<site::PlayStreams> play = site::readPlayStreams(reply);
  const auto* streams = std::get_if<site::PlayStreams>(&play);
  // The voucher check and the stream reader run on the same reply and must agree: a voucher means
  // no streams.
  if (site::carriesVoucher(reply)) require(!streams, "an answer with a voucher gives no streams");
  // PlayStreams is itself a variant, and only its DASH alternative is checked further.
  const auto* dash = streams ? std::get_if<site::DashStreams>(streams) : nullptr;
  if (!dash) return;
  require(!dash->video.empty(), "a DASH answer that was read has a video stream");
  site::StreamPreferences best;
  best.bestAudio = true;
  // Each DASH answer goes through chooseStreams twice, once with default preferences and once with
  // bestAudio set.
  for (const site::StreamPreferences& preferences : {site::StreamPreferences{}, best}) {
    const site::StreamChoice choice = site::chooseStreams(*dash, preferences);
    require(!choice.video.empty(), "a video stream is chosen");
    for (const auto& candidate : choice.video) require(!candidate.links.empty(), "a chosen stream has a link");
    // Every offered sound must be a candidate: 2 audio streams, 1 dolby stream and a hiRes one
    // make 4, under either preference.
    const std::size_t sounds = dash->audio.size() + dash->dolby.size() + (dash->hiRes ? 1 : 0);
    require(choice.audio.size() == sounds, "every sound offered is a candidate");
  }
}

// The passport's answers and the cookies they set.
void checkLogin(const site::SiteReply& reply) {
  // Names must be non-empty and free of = and ;, and values must stop before any ;.
  for (const site::Cookie& cookie : site::cookiesSetBy(reply.headers)) {
    require(!cookie.name.empty() && cookie.name.find_first_of("=;") == std::string::npos,
            "a cookie that was read has a name without = or ;");
    require(cookie.value.find(';') == std::string::npos, "a cookie's value ends at its ;");
  }
  const site::SiteAnswer<site::QrCode> code = site::readQrCode(reply);
  if (const auto* qr = std::get_if<site::QrCode>(&code)) {
    require(!qr->url.empty() && !qr->key.empty(), "a code that was read has its url and key");
  }
  const site::SiteAnswer<site::QrPoll> poll = site::readQrPoll(reply);
  if (const auto* state = std::get_if<site::QrPoll>(&poll)) {
    const bool confirmed = state->state == site::QrState::confirmed;
    // The check holds in both directions: a confirmed state has cookies, and any other state has
    // none.
    require(confirmed == !state->credentials.cookies.empty(), "only a confirmed code gives cookies");
    // value_or("") makes a missing SESSDATA or bili_jct cookie fail just as an empty one does.
    require(!confirmed || (site::cookieValue(state->credentials, "SESSDATA").value_or("") != "" &&
                           site::cookieValue(state->credentials, "bili_jct").value_or("") != ""),
            "a login has its session and its token");
  }
  // These results are dropped, and the readers only have to return.
  site::readLogout(reply);
  site::readCookieInfo(reply);
  site::readRefresh(reply);
}

void checkAnswers(const site::SiteReply& reply) {
  const site::SiteAnswer<site::VideoInfo> view = site::readView(reply);
  if (const auto* video = std::get_if<site::VideoInfo>(&view)) {
    require(!video->pages.empty(), "a video that was read has a part");
    if (video->collection) {
      require(!video->collection->episodes.empty(), "a collection that was read has an episode");
      for (const site::CollectionEpisode& episode : video->collection->episodes) {
        require(episode.partCount >= 1, "an episode has a part");
      }
    }
  }
  const site::SiteAnswer<std::vector<site::VideoPage>> pages = site::readPageList(reply);
  if (const auto* list = std::get_if<std::vector<site::VideoPage>>(&pages)) {
    require(!list->empty(), "a part list has a part");
  }
  const site::SiteAnswer<site::ArchivePage> archives = site::readArchives(reply);
  if (const auto* page = std::get_if<site::ArchivePage>(&archives)) {
    for (const site::Archive& archive : page->archives) require(!archive.bvid.empty(), "an archive names its video");
  }
  site::readSeriesName(reply);
  const site::SiteAnswer<site::NavAnswer> nav = site::readNav(reply);
  if (const auto* answer = std::get_if<site::NavAnswer>(&nav)) {
    // The img and sub keys together must hold at least 64 characters.
    require(answer->keys.imgKey.size() + answer->keys.subKey.size() >= 64,
            "the keys that were read hold 64 characters");
    // An answer without a login must carry no name and no membership.
    require(answer->login.loggedIn || (answer->login.name.empty() && !answer->login.vip),
            "no name and no membership without a login");
  }
  site::readFinger(reply);
  const site::SiteAnswer<site::StreamLinks> stream = site::readPlayurl(reply);
  const auto* links = std::get_if<site::StreamLinks>(&stream);
  if (links) require(!links->url.empty(), "a stream that was read has a link");
  // The same voucher rule as for DASH answers.
  if (site::carriesVoucher(reply)) require(!links, "an answer with a voucher gives no stream");
  checkDash(reply);
  checkLogin(reply);
}

}  // namespace
}  // namespace pindlewick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Copies the raw bytes with their length, so zero bytes stay in the input.
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The input fills two fields of the reply, so the same bytes are read as answer bodies and,
  // through reply.headers, as the header block.
  const pindlewick::site::SiteReply reply{true, 200, input, false, input};
  pindlewick::fuzz::checkAnswers(reply);
  // Returns 0 for every input; each check is made by the require calls above.
  return 0;
}
