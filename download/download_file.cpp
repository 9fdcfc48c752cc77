#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "download/content_range.h"
#include "download/download.h"
#include "download/local_file.h"
#include "download/media_request.h"
#include "download/part_file.h"
#include "download/sha256.h"
#include "download/split_download.h"
#include "download/transfer_counts.h"
#include "download/write_gather.h"
#include "http/curl_easy.h"
#include "http/curl_transfer.h"
#include "text/events.h"
#include "text/phrases.h"

namespace pindlewick {
namespace {

// The largest block reported at once.
constexpr std::size_t kBlockSize = 10240;
// Where a transfer starts from.
enum class Start { fresh, continuePart, checkTarget };

struct Plan {
  Start start = Start::fresh;
  std::int64_t offset = 0;          // the range asked starts here (fresh: none is asked)
  std::optional<PartOrigin> origin;  // of the part continued
};

// The first byte a record of spans lacks.
std::int64_t firstMissing(const std::vector<ByteSpan>& done) {
  return !done.empty() && done.front().first == 0 ? done.front().end : 0;
}

// What --continue may build on: a part whose origin is kept, or else the
// target itself, to be checked; anything else starts afresh.
Plan planFor(const TargetFile& target, const std::filesystem::path& part) {
  if (!target.resume) return {};
  const FileEntry partEntry = entryAt(part);
  if (partEntry.kind == FileEntry::Kind::other) return {};
  if (partEntry.kind == FileEntry::Kind::file) {
    std::optional<PartOrigin> origin = readOrigin(part);
    if (!origin || origin->resource != target.resource || partEntry.size <= 0 || partEntry.size > origin->total ||
        (origin->done && !origin->done->empty() && origin->done->back().end > partEntry.size)) {
      return {};
    }
    const std::int64_t offset = origin->done ? firstMissing(*origin->done) : partEntry.size;
    return {Start::continuePart, offset, std::move(origin)};
  }
  const FileEntry targetEntry = entryAt(target.path);
  if (targetEntry.kind != FileEntry::Kind::file || targetEntry.size <= 0) return {};
  return {Start::checkTarget, targetEntry.size, std::nullopt};
}

// Everything one request learns while the transfer runs.
struct Transfer {
  Transfer(CURL* easy, std::filesystem::path partPath, Plan plan, std::int64_t expectedSize,
           std::optional<Sha256> digest, DownloadListener& listener, const DownloadSettings& settings)
      : easy(easy),
        partPath(std::move(partPath)),
        plan(std::move(plan)),
        expectedSize(expectedSize),
        digest(std::move(digest)),
        listener(listener),
        reportsProgress(listener.followsProgress()),
        settings(settings),
        stallWatch(settings.stallLimit) {}

  CURL* easy;
  std::filesystem::path partPath;
  Plan plan;
  std::int64_t expectedSize;
  std::string resource;  // TargetFile::resource, kept with a new part's origin
  // Of every byte in the part: its kept beginning, then each block written;
  // nothing when the caller does not ask for it.
  std::optional<Sha256> digest;
  DownloadListener& listener;
  bool reportsProgress;
  const DownloadSettings& settings;
  curl::StallWatch stallWatch;
  curl::HeadReader head;
  TlsGuard tls;

  LocalFile file;
  WriteGather pending{kWriteSize, CURL_MAX_WRITE_SIZE};
  bool opened = false;  // the part was opened, so it may hold part of the body
  ProgressReport report;
  std::int64_t firstByteInFile = 0;  // where this call's bytes start counting
  std::optional<std::int64_t> total;  // of the resource, as the answer gave it
  int startMs = 0;
  // A 416 proved that the part or the target already holds everything.
  bool alreadyComplete = false;
  // The answer belongs to another resource, or would build on the target:
  // ask again for the whole file.
  bool startOver = false;
  // The answer shows ranges worth fetching over several connections (or a
  // record of spans to complete): the resource they are fetched of.
  std::optional<PartOrigin> split;
  DownloadFailure failure = DownloadFailure::none;
  // Thrown inside a libcurl callback; carried past libcurl's C frames and
  // thrown again once the transfer has ended.
  std::exception_ptr thrown;
};

// A 416 to a range from offset: the file is whole only when the server names
// exactly that size, and the size the part began with and the expected one
// agree.
bool provesComplete(const Transfer& transfer) {
  const std::optional<ContentRange> range = parseContentRange(headerField(transfer.easy, "Content-Range"));
  const std::int64_t size = transfer.plan.offset;
  return range && !range->span && range->total == size &&
         (!transfer.plan.origin || transfer.plan.origin->total == size) &&
         (transfer.expectedSize == 0 || transfer.expectedSize == size);
}

// Opens the part for a 2xx answer whose body starts at first in a resource
// of total bytes (when known): appended when it continues the part, or else
// rewritten from the start with the answer's origin kept beside it.
bool openPart(Transfer& transfer, std::int64_t first, std::optional<std::int64_t> total) {
  const bool continues = first > 0;
  if (!continues) {
    if (transfer.digest) transfer.digest = Sha256();
    const std::optional<PartOrigin> origin =
        total > 0 ? std::optional(PartOrigin{*total, validatorOf(transfer.easy), transfer.resource}) : std::nullopt;
    if (!keepOrigin(transfer.partPath, origin)) {
      transfer.failure = DownloadFailure::openFile;
      return false;
    }
  }
  transfer.file = LocalFile::open(transfer.partPath,
                                  continues ? LocalFile::Mode::append : LocalFile::Mode::rewrite);
  if (!transfer.file.isOpen()) {
    transfer.failure = DownloadFailure::openFile;
    return false;
  }
  transfer.opened = true;
  transfer.total = total;
  transfer.firstByteInFile = first;
  transfer.report.fileLength = total.value_or(transfer.expectedSize);
  transfer.report.totalBytes = first;
  transfer.startMs = uptimeMs();
  return true;
}

bool answersRanges(CURL* easy, long status) {
  const std::string_view unit = headerField(easy, "Accept-Ranges");
  return status == 206 || (unit.size() == 5 && std::equal(unit.begin(), unit.end(), "bytes", [](char a, char b) {
                             return std::tolower(static_cast<unsigned char>(a)) == b;
                           }));
}

// When the answer's resource is fetched over several connections: a file
// large enough from a host that answers ranges, and every part whose record
// has spans (only ranges complete it). A 206 continues the part; after a 200
// nothing of it is kept.
std::optional<PartOrigin> splitOrigin(const Transfer& transfer, long status, std::optional<std::int64_t> total) {
  if (!total || *total <= 0 || !answersRanges(transfer.easy, status)) return std::nullopt;
  const bool continues = status == 206 && transfer.plan.origin;
  const bool recorded = continues && transfer.plan.origin->done;
  const bool large = transfer.settings.connections > 1 && *total >= transfer.settings.splitFrom;
  if (!recorded && !large) return std::nullopt;
  PartOrigin origin{*total, validatorOf(transfer.easy), transfer.resource};
  if (continues) {
    origin.validator = transfer.plan.origin->validator;
    origin.done = transfer.plan.origin->done.value_or(std::vector<ByteSpan>{{0, transfer.plan.offset}});
  }
  return origin;
}

// A final 2xx answer: judge where its body belongs before anything is
// written. A 206 must continue the part (or start at 0 when no range was
// asked); any other 2xx is the whole resource and rewrites the part.
bool onSuccessHead(Transfer& transfer, long status) {
  std::int64_t first = 0;
  std::optional<std::int64_t> total = announcedLength(transfer.easy);
  if (status == 206) {
    const std::optional<ContentRange> range = parseContentRange(headerField(transfer.easy, "Content-Range"));
    const std::int64_t wanted = transfer.plan.start == Start::continuePart ? transfer.plan.offset : 0;
    // The rest of a target is never appended to it: nothing proves what it holds.
    if (transfer.plan.start == Start::checkTarget ||
        (range && range->total && transfer.plan.origin && transfer.plan.origin->total != *range->total)) {
      transfer.startOver = true;
      return false;
    }
    if (!range || !range->span || !range->total || range->span->first != wanted) {
      transfer.failure = DownloadFailure::openUrl;
      return false;
    }
    first = range->span->first;
    total = range->total;
  }
  if (transfer.expectedSize > 0 && total && *total != transfer.expectedSize) {
    transfer.failure = DownloadFailure::incomplete;
    return false;
  }
  transfer.split = splitOrigin(transfer, status, total);
  return !transfer.split && openPart(transfer, first, total);
}

// A head is complete. libcurl decides which 3xx answers it follows: their
// bodies never reach onBody, so a 3xx is judged only if a body of its own
// arrives (onBody) or the transfer ends on it (finish). Returns false to end
// the transfer.
bool onHeadEnd(Transfer& transfer) {
  const long status = curl::responseStatus(transfer.easy);
  if (status >= 300 && status < 400) return true;
  if (status == 416 && transfer.plan.offset > 0) {
    (provesComplete(transfer) ? transfer.alreadyComplete : transfer.startOver) = true;
    return false;
  }
  if (status < 200 || status >= 300) {
    transfer.failure = DownloadFailure::openUrl;
    return false;
  }
  return onSuccessHead(transfer, status);
}

std::size_t onHeadLine(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  return guarded(transfer, [&] {
    if (!transfer.head.feed(transfer.easy, line)) return line.size();
    return onHeadEnd(transfer) ? line.size() : 0;
  });
}

void reportBlocks(Transfer& transfer, std::size_t length) {
  for (std::size_t done = 0; done < length;) {
    const std::size_t block = std::min(kBlockSize, length - done);
    done += block;
    transfer.report.totalBytes += static_cast<std::int64_t>(block);
    if (!transfer.reportsProgress) continue;
    transfer.report.receivedBytes = transfer.report.totalBytes - transfer.firstByteInFile;
    transfer.report.elapsedMs = elapsedSince(transfer.startMs, uptimeMs());
    transfer.listener.onProgress(transfer.report);
  }
}

// Writes bytes into the part with one call, then reports them in blocks of
// at most kBlockSize, so the row never runs ahead of the file.
bool store(Transfer& transfer, std::string_view bytes) {
  if (!transfer.file.write(bytes.data(), bytes.size())) {
    transfer.failure = DownloadFailure::write;
    return false;
  }
  if (transfer.digest) transfer.digest->update(bytes);
  reportBlocks(transfer, bytes.size());
  return true;
}

auto storeIn(Transfer& transfer) {
  return [&transfer](std::string_view bytes) { return store(transfer, bytes); };
}

// The pieces of a receive are gathered and stored together (WriteGather).
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // A body without an open file belongs to a 3xx answer libcurl did not follow.
  if (!transfer.file.isOpen()) {
    transfer.failure = DownloadFailure::openUrl;
    return 0;
  }
  return guarded(transfer, [&] { return transfer.pending.add({data, length}, storeIn(transfer)) ? length : 0; });
}

// The range a plan asks for, and what proves the resource the same.
std::vector<std::string> rangeLinesOf(const Plan& plan) {
  std::vector<std::string> lines;
  if (plan.start != Start::fresh) lines.push_back("Range:bytes=" + std::to_string(plan.offset) + "-");
  if (plan.origin && !plan.origin->validator.empty()) lines.push_back("If-Range: " + plan.origin->validator);
  return lines;
}

// The part holds the whole resource: as many bytes as the answer gave for
// it, and as the source expected.
bool holdsWholeFile(const Transfer& transfer) {
  const std::int64_t size = transfer.report.totalBytes;
  return (!transfer.total || size == *transfer.total) &&
         (transfer.expectedSize == 0 || size == transfer.expectedSize);
}

// What went wrong, judged by how far the transfer came. A stored body is
// whole only once its file has closed cleanly and holds the whole resource.
DownloadFailure failureOf(Transfer& transfer, CURLcode result) {
  if (transfer.alreadyComplete) return DownloadFailure::none;
  if (transfer.failure != DownloadFailure::none) return transfer.failure;
  if (!transfer.file.isOpen()) return DownloadFailure::openUrl;  // ended on a 3xx, or before any head
  if (result != CURLE_OK) return DownloadFailure::read;
  if (!transfer.file.close()) return DownloadFailure::write;
  return holdsWholeFile(transfer) ? DownloadFailure::none : DownloadFailure::incomplete;
}

TextView messageFor(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::session: return phrase(Phrase::noInternet);
    case DownloadFailure::openUrl: return phrase(Phrase::cannotOpenUrl);
    case DownloadFailure::openFile: return phrase(Phrase::cannotOpenFile);
    case DownloadFailure::read:
    case DownloadFailure::incomplete: return phrase(Phrase::readFailed);
    case DownloadFailure::write: return phrase(Phrase::writeFailed);
    case DownloadFailure::none: break;
  }
  return {};
}

// Shows the failure and waits for the answer while everything is still open;
// the caller's owners then close the file and the handle.
DownloadResult reportFailure(DownloadListener& listener, DownloadFailure failure, bool worthRetrying = false,
                             bool fileTouched = false) {
  listener.onFailure(messageFor(failure));
  DownloadResult failed;
  failed.worthRetrying = worthRetrying;
  failed.fileTouched = fileTouched;
  return failed;
}

DownloadResult success(DownloadResult::Outcome outcome, bool fileTouched, std::int64_t size,
                       std::optional<Sha256>& digest) {
  DownloadResult result;
  result.outcome = outcome;
  result.fileTouched = fileTouched;
  result.size = size;
  if (digest) result.sha256 = digest->finishHex();
  return result;
}

// A whole file: the target checked in place, or the part moved onto it.
DownloadResult succeed(Transfer& transfer, const TargetFile& target) {
  const bool targetWasWhole = transfer.alreadyComplete && transfer.plan.start == Start::checkTarget;
  if (targetWasWhole) {
    if (transfer.digest) transfer.digest->updateFromFile(target.path, transfer.plan.offset);
    return success(DownloadResult::Outcome::alreadyComplete, false, transfer.plan.offset, transfer.digest);
  }
  if (!replaceTargetWith(transfer.partPath, target.path)) {
    return reportFailure(transfer.listener, DownloadFailure::write, false, true);
  }
  const std::int64_t size = transfer.alreadyComplete ? transfer.plan.offset : transfer.report.totalBytes;
  return success(DownloadResult::Outcome::stored, true, size, transfer.digest);
}

DownloadResult resultOf(Transfer& transfer, CURLcode result, const TargetFile& target) {
  const DownloadFailure failure = failureOf(transfer, result);
  if (failure == DownloadFailure::none) return succeed(transfer, target);
  const bool passing = failure == DownloadFailure::incomplete ||
                       ((failure == DownloadFailure::openUrl || failure == DownloadFailure::read) &&
                        isWorthRetrying(curl::exchangeOf(transfer.easy, result, transfer.head, transfer.stallWatch)));
  return reportFailure(transfer.listener, failure, passing, transfer.opened);
}

std::optional<Sha256> newDigest(const DownloadSettings& settings) {
  return settings.digest ? std::optional<Sha256>(std::in_place) : std::nullopt;
}

// The rest of the file over several connections; nothing when a range was
// answered with the whole file, which only a fetch of the whole file helps.
std::optional<DownloadResult> splitResult(const Text& url, const TargetFile& target, const PartOrigin& origin,
                                          std::optional<Sha256> digest, std::int64_t digested,
                                          DownloadListener& listener, const DownloadSettings& settings) {
  const std::filesystem::path part = partPathOf(target.path);
  const SplitOutcome outcome = fetchSplit(url, part, origin, listener, settings);
  if (outcome.end == SplitOutcome::End::rangesRefused) return std::nullopt;
  if (outcome.end == SplitOutcome::End::failed) {
    return reportFailure(listener, outcome.failure, outcome.worthRetrying, true);
  }
  // Written out of order: what the digest has not yet been fed is read from the part.
  if (digest && !digest->updateFromFile(part, origin.total, digested)) digest.reset();
  if (!replaceTargetWith(part, target.path)) return reportFailure(listener, DownloadFailure::write, false, true);
  return success(DownloadResult::Outcome::stored, true, origin.total, digest);
}

// One request by plan; nothing when the answer showed that the whole file
// must be asked for afresh.
std::optional<DownloadResult> fetch(const Text& url, const TargetFile& target, Plan plan,
                                    std::optional<Sha256> digest,
                                    DownloadListener& listener, const DownloadSettings& settings) {
  const curl::HeaderList headers = mediaRequestHeaders(settings.headers, rangeLinesOf(plan));
  const curl::Easy easy = curl::openEasy();
  if (!easy) return reportFailure(listener, DownloadFailure::session);

  Transfer transfer(easy.get(), partPathOf(target.path), std::move(plan), target.expectedSize, std::move(digest),
                    listener, settings);
  transfer.resource = target.resource;
  if (!headers || !configureMediaRequest(easy.get(), url, headers.get(), transfer.tls,
                                         {onHeadLine, onBody, &transfer}, transfer.stallWatch,
                                         settings.connectLimit)) {
    return reportFailure(listener, DownloadFailure::session);
  }
  const CURLcode result = curl_easy_perform(easy.get());
  if (transfer.thrown) std::rethrow_exception(transfer.thrown);
  // What arrived before the end, cut or whole, belongs in the part.
  if (transfer.failure == DownloadFailure::none) transfer.pending.flush(storeIn(transfer));
  if (transfer.startOver) return std::nullopt;
  if (transfer.split) {
    // The digest holds the beginning the plan continues, which only a continued part keeps.
    const bool continued = transfer.split->done.has_value();
    if (!continued && transfer.digest) transfer.digest = Sha256();
    return splitResult(url, target, *transfer.split, std::move(transfer.digest), continued ? transfer.plan.offset : 0,
                       listener, settings);
  }
  return resultOf(transfer, result, target);
}


}  // namespace

DownloadResult downloadFile(TextView url, const TargetFile& target, DownloadListener& listener,
                            const DownloadSettings& settings) {
  // A path without a name would put the part beside the folder, and a device
  // or folder is never replaced by a file.
  if (!target.path.has_filename() || entryAt(target.path).kind == FileEntry::Kind::other) {
    return reportFailure(listener, DownloadFailure::openFile);
  }
  const Text urlText(url);
  Plan plan = planFor(target, partPathOf(target.path));
  // The kept beginning of a part is read once, now, not while the body waits.
  std::optional<Sha256> digest = newDigest(settings);
  if (plan.start == Start::continuePart && digest &&
      !digest->updateFromFile(partPathOf(target.path), plan.offset)) {
    plan = {};
  }
  std::optional<DownloadResult> result = fetch(urlText, target, std::move(plan), std::move(digest), listener, settings);
  if (result) return *result;
  // Asked afresh at most once, over one connection: a request without a
  // range then never starts over.
  DownloadSettings oneConnection = settings;
  oneConnection.connections = 1;
  return fetch(urlText, target, Plan{}, newDigest(settings), listener, oneConnection).value();
}

}  // namespace pindlewick
