// pindlewick-live-check [--site BASE] URL [PART]
//
// Resolves one part against the real site with the built-in resolver and
// prints what it chose: what the parts are (a collection's, a series'), the
// file name, the quality, the size, and the video and audio streams chosen
// from a DASH answer, each with its link's host only (the links are signed). For a machine with internet
// (scripts/live-check.sh); the tests point it at the fixture site.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>

#include "site/site_resolver.h"
#include "site/stream_choice.h"

namespace {

using pindlewick::site::StreamCandidate;

std::string hostOf(const std::string& url) { return std::string(pindlewick::site::linkHost(url)); }

// The stream the download starts with, as --formats shows it, and where from.
void printChosen(const std::vector<StreamCandidate>& candidates, const char* kind) {
  if (candidates.empty()) {
    std::printf("chosen %s: none\n", kind);
    return;
  }
  const StreamCandidate& chosen = candidates.front();
  std::printf("chosen %s, host %s, %zu link(s), %zu stream(s) to fall back on\n",
              pindlewick::site::streamLine(chosen.stream, kind, chosen.qualityName).c_str(),
              chosen.links.empty() ? "-" : hostOf(chosen.links.front()).c_str(), chosen.links.size(),
              candidates.size() - 1);
}

}  // namespace

int main(int argc, char* argv[]) {
  pindlewick::site::SiteSettings settings;
  // --site points it at a mirror, or at the tests' fixture site.
  if (argc > 2 && std::string(argv[1]) == "--site") {
    settings.hosts = pindlewick::site::siteHostsAt(argv[2]);
    argc -= 2;
    argv += 2;
  }
  if (argc < 2 || argc > 3) {
    std::fputs("usage: pindlewick-live-check [--site BASE] URL [PART]\n", stderr);
    return 2;
  }
  const int part = argc == 3 ? std::atoi(argv[2]) : 1;
  pindlewick::site::SiteResolver resolver(settings);
  const pindlewick::site::PartResolution resolution = resolver.resolvePart(argv[1], part);
  // What the parts are, when they are a collection's or a series'.
  if (const std::optional<std::string> announcement = resolver.takeAnnouncement()) {
    std::printf("%s\n", announcement->c_str());
  }
  if (const auto* failure = std::get_if<pindlewick::site::PartFailure>(&resolution.outcome)) {
    std::printf("part %d: refused: %s%s\n", part, failure->reason.c_str(),
                failure->stopsBatch ? " (the batch would end)" : "");
    return 1;
  }
  const auto& resolved = std::get<pindlewick::site::ResolvedPart>(resolution.outcome);
  std::printf("part %d of %d: %s\n", part, resolution.partCount, resolved.fileName.c_str());
  std::printf("quality %d, %lld bytes, host %s, %zu backup link(s)\n", resolved.quality,
              static_cast<long long>(resolved.size), hostOf(resolved.link).c_str(),
              resolved.backupLinks.size());
  if (resolved.dash) {
    printChosen(resolved.dash->video, "video");
    printChosen(resolved.dash->audio, "audio");
  } else {
    std::puts("progressive MP4: the site offered no DASH streams");
  }
  return 0;
}
