#include "app/parse_service_resolver.h"

#include <algorithm>

#include "app/media_info.h"
#include "http/http_request.h"
#include "site/percent_encoding.h"
#include "text/codepage.h"
#include "text/phrases.h"

namespace pindlewick {
namespace {

// An answer page is a few kilobytes; anything past this is not one, and
// keeping it would only exhaust memory.
constexpr std::size_t kAnswerLimit = 16 * 1024 * 1024;

// The page address as typed with the part's "p" in place of any "p" of its
// query; a fragment is not part of what the page is.
std::string partPageAddress(std::string_view address, int part) {
  const std::string_view page = address.substr(0, address.find('#'));
  const std::size_t queryStart = std::min(page.find('?'), page.size());
  std::string joined(page.substr(0, queryStart));
  char joint = '?';
  for (std::string_view query = page.substr(std::min(queryStart + 1, page.size())); !query.empty();) {
    const std::string_view pair = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(pair.size() + 1, query.size()));
    if (pair.empty() || pair == "p" || pair.starts_with("p=")) continue;
    joined += joint;
    joined += pair;
    joint = '&';
  }
  return joined + joint + "p=" + std::to_string(part);
}

// The form value: every byte of the UTF-8 address but letters, digits, '-'
// and '.' percent-encoded, so nothing is lost to code page 936.
Text formValue(const std::string& address) {
  return Text(site::percentEncoded(address, [](unsigned char byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           byte == '-' || byte == '.';
  }));
}

}  // namespace

ParseServiceResolver::ParseServiceResolver(Text serviceBase)
    : endpoint_(concatText({serviceBase, "/api/bilibili/"})) {}

PartResolution ParseServiceResolver::resolve(const std::string& address, int part) {
  const Text partNumber = intToText(part);
  HttpRequestArgs request;
  request.url = endpoint_;
  request.method = kMethodPost;
  request.postText =
      concatText({"bilibiliurl=", formValue(partPageAddress(address, part)), "&zengqiang=true"});
  request.bodyLimit = kAnswerLimit;
  const Text answer = httpRequest(request);

  // A page that did not arrive whole comes back empty: its cut title or link is never used.
  const std::optional<MediaInfo> media = answer.empty() ? std::nullopt : extractMediaInfo(answer);
  if (!media) {
    return PartRefusal{concatText({partNumber, phrase(Phrase::parseFailedEnd)}), false,
                       isWorthRetrying(request.exchange)};
  }
  const bool leaves = !staysInFolder(media->title) || !staysInFolder(media->extension);
  const std::string name = gbkToUtf8(concatText({media->title, ".", media->extension}));
  return PartLinks{media->mediaLink, {}, names_.claim(address + "#" + std::to_string(part), name), leaves, {},
                   0, gbkToUtf8(media->title)};
}

}  // namespace pindlewick
