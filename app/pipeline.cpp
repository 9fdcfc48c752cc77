#include "app/pipeline.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "app/dash_part.h"
#include "app/parse_service_resolver.h"
#include "app/part_download.h"
#include "app/site_part_resolver.h"
#include "download/file_claim.h"
#include "text/codepage.h"
#include "text/pause.h"
#include "text/phrases.h"

namespace pindlewick {
namespace {

// The link, then each backup in turn until one is stored, each continuing
// what an earlier one left; one message, for the last, when none is. The
// file is this batch's alone meanwhile.
PartResult download(WindowPort& window, const PartLinks& links, const std::filesystem::path& path,
                    FileHandling handling) {
  const std::optional<FileClaim> claim = FileClaim::take(path);
  if (!claim) return failureShown(window, PartOutcome::downloadFailed, phrase(Phrase::fileBeingWritten));
  LinksDownload download{{links.link}, {path, handling.resume, links.expectedSize},
                         {.headers = links.downloadHeaders, .connections = handling.connections,
                          .digest = handling.digest}};
  download.links.insert(download.links.end(), links.backupLinks.begin(), links.backupLinks.end());
  return downloadFromLinks(window, download);
}

// A part whose work throws fails with a message of its own; the batch goes on.
PartResult processPartSafely(WindowPort& window, PartResolver& resolver, const std::string& address,
                             int part, FileHandling handling) {
  try {
    return processPart(window, resolver, address, part, handling);
  } catch (const std::bad_alloc&) {
    return failureShown(window, PartOutcome::failedWithException, phrase(Phrase::outOfMemory));
  } catch (const std::exception&) {
    return failureShown(window, PartOutcome::failedWithException, phrase(Phrase::partFailedInternally));
  }
}

// One part with its retries: each waits twice as long as the one before, up
// to a minute, and continues the file an earlier attempt of this batch started.
PartResult processPartWithRetries(WindowPort& window, PartResolver& resolver, const std::string& address,
                                  int part, const BatchOptions& options) {
  FileHandling handling{
      .resume = options.continueParts, .digest = options.fileDigests, .connections = options.connections};
  PartResult result;
  for (int attempt = 0;; ++attempt) {
    result = processPartSafely(window, resolver, address, part, handling);
    if (result.succeeded() || !result.worthRetrying || attempt >= options.retries) return result;
    handling.resume = handling.resume || result.fileStarted;
    pauseResponsive(retryWaitMs(attempt + 1));
  }
}

void record(BatchSummary& summary, int part, const PartResult& result) {
  if (result.outcome == PartOutcome::downloaded) {
    summary.downloaded.push_back(part);
  } else if (result.outcome == PartOutcome::alreadyComplete) {
    summary.alreadyComplete.push_back(part);
  } else {
    summary.failed.push_back(part);
  }
}

// The number in a part box; full-width digits count as digits.
int partNumberIn(WindowPort& window, EditBox box) { return textToInt(utf8ToGbk(window.readEditBox(box))); }

// The parts of a batch in order. The window's range reads its first number
// once and its last number anew before each part, so the user can change it
// while the batch runs; a list is fixed.
class PartOrder {
 public:
  PartOrder(WindowPort& window, const std::optional<PartList>& list) : window_(window), list_(list) {}

  // The part after `previous` (none: the first), nullopt when the batch is over.
  std::optional<int> next(std::optional<int> previous) const {
    if (previous == std::numeric_limits<int>::max()) return std::nullopt;  // the next number would wrap
    if (list_) return nextInList(previous ? *previous + 1 : 1);
    const int part = previous ? *previous + 1 : partNumberIn(window_, EditBox::firstPart);
    if (part > partNumberIn(window_, EditBox::lastPart)) return std::nullopt;
    return part;
  }

 private:
  std::optional<int> nextInList(int from) const {
    for (const PartRun run : list_->runs) {
      if (from <= run.last) return std::max(from, run.first);
    }
    return std::nullopt;
  }

  WindowPort& window_;
  const std::optional<PartList>& list_;
};

}  // namespace

int retryWaitMs(int retry) {
  constexpr int kFirstRetryWaitMs = 1000;
  constexpr int kLongestRetryWaitMs = 60'000;
  return std::min(kFirstRetryWaitMs << std::clamp(retry - 1, 0, 6), kLongestRetryWaitMs);
}

std::unique_ptr<PartResolver> makeResolver(const PartSource& source) {
  if (source.kind == PartSource::Kind::parseService) {
    return std::make_unique<ParseServiceResolver>(utf8ToGbk(source.base));
  }
  return std::make_unique<SitePartResolver>(siteSettingsFor(source));
}

PartResult processPart(WindowPort& window, PartResolver& resolver, const std::string& address, int part,
                       FileHandling handling) {
  const Text partNumber = intToText(part);
  window.setLabel(Label::status, partStatusLine(Phrase::parseStarting, partNumber, Phrase::parseStartingEnd));
  const PartResolution resolution = resolver.resolve(address, part);
  while (const std::optional<Text> notice = resolver.takeNotice()) window.setLabel(Label::status, *notice);
  if (const auto* refusal = std::get_if<PartRefusal>(&resolution)) {
    window.setLabel(Label::status, refusal->statusLine);
    if (!refusal->endsBatch) pauseResponsive(1000);
    PartResult refused{PartOutcome::notResolved, refusal->worthRetrying, false, refusal->endsBatch};
    refused.failure = refusal->statusLine;
    return refused;
  }

  const auto& links = std::get<PartLinks>(resolution);
  // A DASH part says so once its streams are settled.
  if (!links.dash) window.setLabel(Label::status, parseDoneLine(partNumber, links.qualityName));
  PartResult result;
  if (links.nameLeavesFolder) {
    result = failureShown(window, PartOutcome::unsafeFileName, phrase(Phrase::cannotOpenFile));
    result.quality = links.quality;
  } else {
    // The folder is used exactly as typed; the resolver's name is storable already.
    const std::string folder = window.readEditBox(EditBox::folder);
    const std::filesystem::path path = std::filesystem::u8path(folder + links.fileName);
    if (links.dash) {
      result = downloadDashPart(window, links, path, handling, partNumber);
    } else {
      result = download(window, links, path, handling);
      result.quality = links.quality;
    }
    result.fileName = links.fileName;
  }
  result.title = links.title;
  return result;
}

BatchSummary runBatch(WindowPort& window, const PartSource& source, const BatchOptions& options) {
  const std::unique_ptr<PartResolver> resolver = makeResolver(source);
  const PartOrder order(window, options.parts);
  BatchSummary summary;
  for (std::optional<int> part = order.next(std::nullopt); part; part = order.next(part)) {
    if (resolver->pastLastPart(*part)) break;
    // The address too is read anew for every part.
    const std::string address = window.readEditBox(EditBox::pageUrl);
    const auto start = std::chrono::steady_clock::now();
    const PartResult result = processPartWithRetries(window, *resolver, address, *part, options);
    const std::chrono::duration<double> wallTime = std::chrono::steady_clock::now() - start;
    if (options.partEnded) options.partEnded({*part, result, wallTime.count()});
    record(summary, *part, result);
    if (result.endsBatch) break;
  }
  window.setLabel(Label::status, phrase(Phrase::batchDone));
  return summary;
}

bool startBatch(std::shared_ptr<WindowPort> window, PartSource source, BatchOptions options) {
  try {
    std::thread([window = std::move(window), source = std::move(source), options = std::move(options)] {
      runBatch(*window, source, options);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace pindlewick
