/*
 * Adapts the site's own resolver to PartResolver. resolve forwards each address and part, records
 * the video's part count, and turns a failure into a refusal with a status line in code page 936
 * or a success into links in that code page. pastLastPart depends on the count the last resolve
 * recorded, and takeNotice passes on one waiting notice per call.
 */
#include "app/site_part_resolver.h"

#include "app/login_store.h"
#include "site/site_http.h"
#include "text/codepage.h"
#include "text/phrases.h"

namespace pindlewick {
namespace {

// A failure that ends the batch says only why; a part's failure names the part.
Text statusLineOf(const site::PartFailure& failure, int part) {
  const Text reason = utf8ToGbk(failure.reason);
  if (failure.stopsBatch) return concatText({reason, phrase(Phrase::fullStop)});
  // Part 3 gives "3", then the phrase before the reason, the reason and a full stop.
  return concatText({intToText(part), phrase(Phrase::parseFailedBecause), reason, phrase(Phrase::fullStop)});
}

// The site's links are ASCII once percent-encoded, the same in code page 936.
Text linkText(const std::string& url) { return Text(site::asciiUrl(url)); }

MediaStream streamOf(const site::StreamCandidate& candidate, bool video) {
  // A stream with id 80 and codec id 7 is the resource "80-7".
  MediaStream stream{.size = candidate.stream.size,
                     .resource = std::to_string(candidate.stream.id) + "-" + std::to_string(candidate.stream.codecId)};
  for (const std::string& link : candidate.links) stream.links.push_back(linkText(link));
  // Audio streams keep the default quality and name.
  if (video) {
    stream.quality = candidate.stream.id;
    stream.qualityName = candidate.qualityName;
  }
  return stream;
}

DashStreams streamsOf(const site::StreamChoice& choice) {
  DashStreams streams;
  for (const site::StreamCandidate& video : choice.video) streams.video.push_back(streamOf(video, true));
  for (const site::StreamCandidate& audio : choice.audio) streams.audio.push_back(streamOf(audio, false));
  return streams;
}

PartLinks linksOf(const site::ResolvedPart& part) {
  PartLinks links{.link = linkText(part.link),
                  .fileName = part.fileName,
                  .downloadHeaders = part.cdnHeaders,
                  .expectedSize = part.size,
                  .title = part.title,
                  .quality = part.quality,
                  .qualityName = part.quality > 0 ? site::qualityName(part.quality) : std::string()};
  for (const std::string& backup : part.backupLinks) links.backupLinks.push_back(linkText(backup));
  if (part.dash) links.dash = streamsOf(*part.dash);
  return links;
}

}  // namespace

site::SiteSettings siteSettingsFor(const PartSource& source) {
  site::SiteSettings settings{.hosts = site::siteHostsAt(source.base)};
  settings.streams = source.streams;
  settings.preferences = source.preferences;
  settings.login = source.login;
  settings.videoOnly = source.videoOnly;
  // A renewed login replaces the one kept (a cookie given for the run has no
  // token to renew it with).
  settings.keepRenewedLogin = [](const site::Credentials& renewed) { LoginStore::inProfile().save(renewed); };
  return settings;
}

SitePartResolver::SitePartResolver(site::SiteSettings settings) : resolver_(std::move(settings)) {}

PartResolution SitePartResolver::resolve(const std::string& address, int part) {
  const site::PartResolution resolution = resolver_.resolvePart(address, part);
  // The count is overwritten by every resolve; reachedAPart_ stays true once any part fell within
  // 1..count.
  partCount_ = resolution.partCount;
  reachedAPart_ = reachedAPart_ || (part >= 1 && part <= partCount_);
  if (const auto* failure = std::get_if<site::PartFailure>(&resolution.outcome)) {
    return PartRefusal{statusLineOf(*failure, part), failure->stopsBatch, failure->worthRetrying};
  }
  return linksOf(std::get<site::ResolvedPart>(resolution.outcome));
}

std::optional<Text> SitePartResolver::takeNotice() {
  // A login refusal comes before an announcement; the announcement is then not taken in this call
  // and can come on a later one.
  if (resolver_.takeLoginRefusal()) return phrase(Phrase::loginExpired);
  if (const std::optional<std::string> announcement = resolver_.takeAnnouncement()) return utf8ToGbk(*announcement);
  return std::nullopt;
}

bool SitePartResolver::pastLastPart(int part) const {
  // False until some part was within the video: with 5 parts, part 6 is past after part 3
  // resolved, but a batch starting at part 7 never ends here.
  return reachedAPart_ && part > partCount_;
}

}  // namespace pindlewick
