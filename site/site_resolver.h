// The built-in resolver: from the address the user typed and a part number
// to the part's stream link and file name, over the site's public API.
//
// One SiteResolver serves one batch and asks one thing at a time: the
// signature keys and the browser cookies once, the batch's parts once per
// address text (the video's, or its collection's), then one signed stream
// request per part (signed again with keys read anew when the site answers
// it with a voucher).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "site/address.h"
#include "site/answers.h"
#include "site/batch_parts.h"
#include "site/credentials.h"
#include "site/file_name.h"
#include "site/site_hosts.h"
#include "site/reasons.h"
#include "site/stream_choice.h"
#include "site/wbi.h"
#include "text/file_name.h"

namespace pindlewick::site {

struct SiteSettings {
  SiteHosts hosts;  // the resolver asks the API's
  int timeoutSeconds = 0;  // per request; 0 or less: httpRequest's default
  // An answer the batch's parts are read from (the video's, a list's) is
  // asked for again after this wait, then twice as long, when it failed for
  // a passing reason.
  std::chrono::milliseconds videoRetryWait{1000};
  StreamKind streams = StreamKind::dash;
  StreamPreferences preferences{};  // which DASH streams, when asking for them
  // A login: its cookies go with every API request and the stream request
  // leaves out try_look; one the site no longer takes is dropped for the batch.
  std::optional<Credentials> login{};
  // A single-part video keeps its own part even when it is in a collection.
  bool videoOnly = false;
  // Told the login as renewed at the start of the batch (its cookies were
  // due), to keep in place of the old one, which the site has retired.
  std::function<void(const Credentials&)> keepRenewedLogin{};
};

// Everything the download of one part needs; texts in UTF-8.
struct ResolvedPart {
  std::string link;
  std::vector<std::string> backupLinks;  // to try in order when link fails
  std::string fileName;                  // no folder, ends in ".mp4", unique in the batch
  std::vector<std::string> cdnHeaders;   // "Name: value" lines to send with the download
  std::int64_t size = 0;                 // bytes, 0 when the site gave none
  int quality = 0;                       // the site's quality number, 80 for 1080P
  std::string title;                     // the part's own title, as the site gave it
  // When DASH was asked for and the site answered with it: the streams
  // offered, and those to download in the order to try them (link,
  // backupLinks, size and quality are then those of the first video).
  std::optional<DashStreams> offered;
  std::optional<StreamChoice> dash;
};

struct PartFailure {
  SiteFailure cause;
  std::string reason;          // short, in Chinese, without closing punctuation
  bool stopsBatch = false;     // the next parts would fail too: end the batch
  bool worthRetrying = false;  // the site's answer failed for a passing reason
};

struct PartResolution {
  std::variant<ResolvedPart, PartFailure> outcome;
  int partCount = 0;  // the batch's number of parts; 0 when they could not be read
};

class SiteResolver {
 public:
  explicit SiteResolver(SiteSettings settings = {});

  // Resolves part `part` (from 1) of the batch the address names: a video's
  // own parts, or, for a single-part video in a collection (unless
  // videoOnly) and a collection's own address, the collection's episodes'
  // parts in turn, or a series' videos' parts, oldest video first, or a
  // bangumi season's main episodes (an episode's, the season's or its
  // media's address, or an episode's video, whose view names its page). They
  // are read again only when the address text differs from the last call's. Failures that end the batch: an address that names
  // no video, a part past the last, risk control, and any failure to read
  // the parts or the signature keys (no part could be resolved without
  // them). Each answer the parts are read from is asked for three times
  // before a passing failure of it counts.
  PartResolution resolvePart(std::string_view address, int part);

  // The status line that says what the batch's parts are (UTF-8), once
  // they were read anew for a collection or a series; given once.
  std::optional<std::string> takeAnnouncement();

  // Whether the site, since the last call, refused the login it was given
  // (the batch goes on without it): true once.
  bool takeLoginRefusal();

 private:
  SiteReply ask(std::string_view path, const std::string& cookies);
  SiteReply askForParts(std::string_view path);
  PartFailure partFailure(const SiteFailure& cause, bool stopsBatch = false) const;
  std::optional<SiteFailure> readParts(std::string_view address);
  SiteAnswer<BatchParts> partsNamedBy(const AddressReading& reading);
  SiteAnswer<VideoInfo> readVideo(const std::string& bvid);
  SiteAnswer<BatchParts> partsOfVideoOrCollection(const std::string& bvid);
  SiteAnswer<BatchParts> partsOfCollection(const NamesCollection& collection);
  SiteAnswer<BatchParts> partsOfCollection(const Collection& collection);
  SiteAnswer<BatchParts> partsOfSeries(const NamesSeries& series);
  SiteAnswer<BatchParts> partsOfSeason(const NamesBangumi& bangumi);
  SiteAnswer<std::vector<Archive>> seriesArchives(const NamesSeries& series);
  std::optional<SiteFailure> readKeys();
  std::optional<SiteFailure> readWbiKeys();
  AddressReading followed(std::string_view address) const;
  SiteAnswer<PlayStreams> requestStream(const BatchPart& part);
  QueryParameters streamParameters(const BatchPart& part) const;
  int askedQuality() const;
  std::string apiUrl(std::string_view path) const;

  SiteSettings settings_;
  std::optional<std::string> mixin_;  // of the keys fetched once per batch, again on a voucher
  std::string deviceCookies_;  // buvid3 and buvid4, "" when the site gave none
  std::string cookies_;        // the device's, then the login's while the site takes it
  bool loggedIn_ = false;      // the site took the login
  bool loginRefused_ = false;  // and not yet taken by takeLoginRefusal
  std::optional<std::string> address_;
  BatchParts parts_;
  std::optional<std::string> announcement_;  // not yet taken
  BatchNames names_;
  // Of the latest API answer: whether a failure it gave may pass when asked again.
  bool lastAnswerWorthRetrying_ = false;
};

}  // namespace pindlewick::site
