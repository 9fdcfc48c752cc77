// Which link and which name for each part: the one question on which the
// parse service and the site's own API differ. Everything after it (the
// download, the progress row, the messages, the status texts) is shared.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "site/credentials.h"
#include "site/stream_choice.h"
#include "text/text.h"

namespace pindlewick {

// One stream of a DASH pair, as the resolver chose it.
struct MediaStream {
  std::vector<Text> links{};  // code page 936, tried in this order
  std::int64_t size = 0;    // announced by the site; 0 when unknown
  int quality = 0;          // the site's quality number (video); 0 for audio
  std::string qualityName{};  // UTF-8, e.g. "1080P", "杜比视界"; "" for audio
  // Tells the stream from the part's others ("80-7": quality and codec
  // id), so that a kept .part of one is never continued as another.
  std::string resource{};
};

// A part offered as separate video and audio streams: the chosen stream
// first in each list, then those to fall back on in order.
struct DashStreams {
  std::vector<MediaStream> video;
  std::vector<MediaStream> audio;  // empty: a silent video
};

// Where a part's media can be fetched from, and the file it goes into.
struct PartLinks {
  Text link;                      // code page 936, as libcurl will be given it
  std::vector<Text> backupLinks{};  // tried in order when link cannot be downloaded
  std::string fileName;           // UTF-8, without the folder; storable, unique in the batch
  bool nameLeavesFolder = false;  // refused before anything is fetched
  std::vector<std::string> downloadHeaders;  // "Name: value" lines the media host wants
  std::int64_t expectedSize = 0;  // bytes the source announced for the file; 0 when unknown
  std::string title{};            // UTF-8, the part's title as the source gave it
  int quality = 0;                // the site's quality number (80 for 1080P); 0 when unknown
  std::string qualityName{};      // UTF-8, shown in the status line; "" when unknown
  std::optional<DashStreams> dash = std::nullopt;  // set: link, backupLinks and expectedSize are unused
};

// Why a part has no link.
struct PartRefusal {
  Text statusLine;             // shown in place of "解析nP完成，正在下载。"
  bool endsBatch = false;      // later parts would be refused too
  bool worthRetrying = false;  // a passing failure: asking again may succeed
};

using PartResolution = std::variant<PartLinks, PartRefusal>;

class PartResolver {
 public:
  virtual ~PartResolver() = default;
  // Part `part` of the video at address (the address box as typed, UTF-8).
  virtual PartResolution resolve(const std::string& address, int part) = 0;
  // Whether the batch is simply over before this part: the video has fewer
  // parts, and earlier parts of this batch were within it.
  virtual bool pastLastPart(int /*part*/) const { return false; }
  // A status line the last resolve has for the user besides its part's
  // (the site refused the login; the parts are a collection's), each shown
  // once, taken until nothing is left; nothing most times.
  virtual std::optional<Text> takeNotice() { return std::nullopt; }
};

// The resolver a batch uses: the parse service at a base address (scheme,
// host, optional port), or the site at its base (site::siteHostsAt), with
// the streams asked of the site (a parse service offers one, no choice).
struct PartSource {
  enum class Kind { parseService, site };
  Kind kind = Kind::site;
  std::string base;
  site::StreamKind streams = site::StreamKind::dash;
  site::StreamPreferences preferences{};
  std::optional<site::Credentials> login{};  // the site's only: a parse service never gets it
  bool videoOnly = false;  // the site's only: a video in a collection is not the collection
};

std::unique_ptr<PartResolver> makeResolver(const PartSource& source);

}  // namespace pindlewick
