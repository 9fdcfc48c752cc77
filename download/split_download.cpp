#include "download/split_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "download/content_range.h"
#include "download/local_file.h"
#include "download/media_request.h"
#include "download/range_plan.h"
#include "download/transfer_counts.h"
#include "download/write_gather.h"
#include "http/curl_easy.h"
#include "http/curl_transfer.h"
#include "http/exchange.h"
#include "text/events.h"

namespace pindlewick {
namespace {

// The largest block reported at once, as for one connection.
constexpr std::int64_t kBlockSize = 10240;
// How often what the connections wrote is reported. Waking the reporter for
// every write instead cost a thread switch per write, several thousand a
// second, a sixth of the CPU of a fast download.
constexpr std::chrono::milliseconds kReportInterval{20};

// What the connections share. Every member but stopping is guarded by lock.
struct Shared {
  Shared(RangePlan plan, int connections) : plan(std::move(plan)), running(connections) {}

  std::mutex lock;
  std::condition_variable ended;  // a connection ended
  RangePlan plan;
  std::int64_t unreported = 0;  // written, not yet reported
  // Written by all connections so far; read by each to judge its own pace.
  std::atomic<std::int64_t> moved{0};
  int running;                  // connections still at work
  // Set once an answer ends the whole download; read by every transfer.
  std::atomic<bool> stopping{false};
  SplitOutcome outcome{SplitOutcome::End::whole};
  // Why the last connection that gave up did, should the file stay unfinished.
  SplitOutcome gaveUp{SplitOutcome::End::failed, DownloadFailure::read, true};

  // The first answer that ends the download decides its outcome.
  void stop(SplitOutcome why) {
    const std::lock_guard hold(lock);
    if (!stopping.exchange(true)) outcome = why;
  }
};

// What the download is about, alike for every connection.
struct Job {
  std::vector<Text> links;  // the link first asked, then the backups
  const std::filesystem::path& part;
  const PartOrigin& origin;
  const DownloadSettings& settings;
};

// How fast one connection moves beside the others, window by window.
class PaceWatch {
 public:
  using Clock = std::chrono::steady_clock;

  PaceWatch(const Shared& shared, const DownloadSettings& settings, bool watches)
      : shared_(shared), settings_(settings), watches_(watches) {
    restart(0);
  }

  // Whether, given what this connection has written, it should move on; a
  // window that ends otherwise starts the next.
  bool tooSlow(std::int64_t written) {
    if (!watches_) return false;
    const auto over = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
    const std::int64_t mine = written - mineAtStart_;
    const Pace pace{mine, shared_.moved - movedAtStart_ - mine, over};
    if (movesTooSlowly(pace, settings_.slowRate, settings_.slowFor)) return true;
    if (over >= settings_.slowFor) restart(written);
    return false;
  }

 private:
  void restart(std::int64_t written) {
    start_ = Clock::now();
    mineAtStart_ = written;
    movedAtStart_ = shared_.moved;
  }

  const Shared& shared_;
  const DownloadSettings& settings_;
  bool watches_;  // there is a link to move on to
  Clock::time_point start_;
  std::int64_t mineAtStart_ = 0;
  std::int64_t movedAtStart_ = 0;
};

// One request for one range.
struct RangeTransfer {
  RangeTransfer(Shared& shared, LocalFile& file, CURL* easy, RangePlan::Ticket ticket, std::int64_t total,
                const DownloadSettings& settings, bool hasNextLink)
      : shared(shared), file(file), easy(easy), ticket(ticket), next(ticket.span.first), total(total),
        stallWatch(settings.stallLimit), pace(shared, settings, hasNextLink) {
    stallWatch.abandonWhen([this] {
      movesOn = !this->shared.stopping && pace.tooSlow(written);
      return this->shared.stopping || movesOn;
    });
  }

  Shared& shared;
  LocalFile& file;
  CURL* easy;
  RangePlan::Ticket ticket;
  std::int64_t next;  // where the next byte goes
  std::int64_t total;
  curl::StallWatch stallWatch;
  PaceWatch pace;
  curl::HeadReader head;
  TlsGuard tls;
  bool movesOn = false;     // too slow: the rest of the range goes to the next link
  bool accepted = false;    // the head is a 206 of exactly the range asked
  bool reachedEnd = false;  // stopped on purpose where a split moved the range's end
  WriteGather pending{kWriteSize, CURL_MAX_WRITE_SIZE};  // reserved, not yet written
  std::int64_t written = 0;
  std::exception_ptr thrown;
};

// A 206 is written only when it is exactly the range asked of the same
// resource. Any other answer ends the transfer; a 200, or a range of another
// total, means ranges no longer help, and a range other than the one asked
// is refused; an error status is this connection's alone.
bool judgeHead(RangeTransfer& transfer) {
  const long status = curl::responseStatus(transfer.easy);
  if (status >= 300 && status < 400) return true;
  if (status == 206) {
    const std::optional<ContentRange> range = parseContentRange(headerField(transfer.easy, "Content-Range"));
    if (range && range->total && *range->total != transfer.total) {
      transfer.shared.stop({SplitOutcome::End::rangesRefused});
      return false;
    }
    const ByteSpan asked = transfer.ticket.span;
    if (!range || !range->span || !range->total || range->span->first != asked.first ||
        range->span->last != asked.end - 1) {
      transfer.shared.stop({SplitOutcome::End::failed, DownloadFailure::openUrl, false});
      return false;
    }
    transfer.accepted = true;
    return true;
  }
  if (status >= 200 && status < 300) transfer.shared.stop({SplitOutcome::End::rangesRefused});
  return false;
}

std::size_t onHeadLine(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<RangeTransfer*>(user);
  const std::string_view line(data, size * count);
  return guarded(transfer, [&] {
    if (!transfer.head.feed(transfer.easy, line)) return line.size();
    return judgeHead(transfer) ? line.size() : 0;
  });
}

// Writes bytes reserved for the range where they belong, then counts them
// done and tells the reporter.
bool store(RangeTransfer& transfer, std::string_view bytes) {
  if (!transfer.file.writeAt(transfer.next, bytes.data(), bytes.size())) {
    transfer.shared.stop({SplitOutcome::End::failed, DownloadFailure::write, false});
    return false;
  }
  const auto length = static_cast<std::int64_t>(bytes.size());
  transfer.next += length;
  transfer.written += length;
  {
    const std::lock_guard hold(transfer.shared.lock);
    transfer.shared.plan.commit(transfer.ticket.slot);
    transfer.shared.unreported += length;
  }
  transfer.shared.moved += length;
  return true;
}

auto storeIn(RangeTransfer& transfer) {
  return [&transfer](std::string_view bytes) { return store(transfer, bytes); };
}

// Reserves what still belongs to the range and gathers it for one write;
// stops where the range now ends, with what it gathered written.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& transfer = *static_cast<RangeTransfer*>(user);
  const std::size_t length = size * count;
  if (!transfer.accepted || transfer.shared.stopping) return 0;
  return guarded(transfer, [&]() -> std::size_t {
    std::size_t taken = 0;
    {
      const std::lock_guard hold(transfer.shared.lock);
      taken = transfer.shared.plan.reserve(transfer.ticket.slot, length);
    }
    transfer.reachedEnd = taken < length;
    if (!transfer.pending.add({data, taken}, storeIn(transfer))) return 0;
    if (transfer.reachedEnd) transfer.pending.flush(storeIn(transfer));
    return transfer.reachedEnd ? 0 : length;
  });
}

std::vector<std::string> rangeLines(const RangePlan::Ticket& ticket, const PartOrigin& origin) {
  std::vector<std::string> lines{"Range: bytes=" + std::to_string(ticket.span.first) + "-" +
                                 std::to_string(ticket.span.end - 1)};
  if (!origin.validator.empty()) lines.push_back("If-Range: " + origin.validator);
  return lines;
}

// Why a transfer that moved nothing failed.
SplitOutcome givenUp(const RangeTransfer& transfer, CURLcode result) {
  if (!transfer.easy || result == CURLE_FAILED_INIT) {
    return {SplitOutcome::End::failed, DownloadFailure::session, false};
  }
  if (transfer.accepted && result == CURLE_OK) return {SplitOutcome::End::failed, DownloadFailure::incomplete, true};
  const Exchange exchange = curl::exchangeOf(transfer.easy, result, transfer.head, transfer.stallWatch);
  return {SplitOutcome::End::failed, transfer.accepted ? DownloadFailure::read : DownloadFailure::openUrl,
          isWorthRetrying(exchange)};
}

// What a connection does after a request.
enum class AfterRange { nextRange, nextLink, giveUp };

// Fetches one range from the link-th link. Gives up when it moved nothing, or
// the download is stopping; moves on to the next link, keeping the range,
// when it was too slow.
AfterRange fetchRange(Shared& shared, const Job& job, LocalFile& file, RangePlan::Ticket ticket,
                      std::size_t link) {
  const curl::HeaderList headers = mediaRequestHeaders(job.settings.headers, rangeLines(ticket, job.origin));
  const curl::Easy easy = curl::openEasy();
  RangeTransfer transfer(shared, file, easy.get(), ticket, job.origin.total, job.settings,
                         link + 1 < job.links.size());
  CURLcode result = CURLE_FAILED_INIT;
  if (easy && headers &&
      configureMediaRequest(easy.get(), job.links[link], headers.get(), transfer.tls,
                            {onHeadLine, onBody, &transfer}, transfer.stallWatch, job.settings.connectLimit)) {
    result = curl_easy_perform(easy.get());
  }
  // What arrived before the transfer ended, whole or cut, is the range's.
  if (!transfer.thrown) {
    guarded(transfer, [&] { return transfer.pending.flush(storeIn(transfer)) ? std::size_t{1} : 0; });
  }
  if (transfer.thrown) {
    const std::lock_guard hold(shared.lock);
    shared.plan.release(ticket.slot);
    std::rethrow_exception(transfer.thrown);
  }
  const std::lock_guard hold(shared.lock);
  if (transfer.movesOn && !shared.stopping) return AfterRange::nextLink;
  shared.plan.release(ticket.slot);
  if (shared.stopping) return AfterRange::giveUp;
  if (transfer.written > 0) return AfterRange::nextRange;  // the rest of a cut range is taken again
  shared.gaveUp = givenUp(transfer, result);
  return AfterRange::giveUp;
}

// The ranges of one connection, each from the link it has reached.
void fetchRanges(Shared& shared, const Job& job, LocalFile& file) {
  std::size_t link = 0;
  for (;;) {
    std::optional<RangePlan::Ticket> ticket;
    {
      const std::lock_guard hold(shared.lock);
      if (!shared.stopping) ticket = shared.plan.take();
    }
    if (!ticket) return;
    AfterRange after = fetchRange(shared, job, file, *ticket, link);
    while (after == AfterRange::nextLink) {
      ++link;
      {
        const std::lock_guard hold(shared.lock);
        ticket->span = shared.plan.rest(ticket->slot);
        // A split may have left nothing of it.
        if (ticket->span.first >= ticket->span.end) shared.plan.release(ticket->slot);
      }
      after = ticket->span.first < ticket->span.end ? fetchRange(shared, job, file, *ticket, link)
                                                     : AfterRange::nextRange;
    }
    if (after == AfterRange::giveUp) return;
  }
}

// One connection: ranges from the plan until none is left for it.
void runConnection(Shared& shared, const Job& job) {
  try {
    LocalFile file = LocalFile::open(job.part, LocalFile::Mode::update);
    if (!file.isOpen()) shared.stop({SplitOutcome::End::failed, DownloadFailure::openFile, false});
    fetchRanges(shared, job, file);
    if (file.isOpen() && !file.close()) shared.stop({SplitOutcome::End::failed, DownloadFailure::write, false});
  } catch (...) {
    shared.stop({SplitOutcome::End::failed, DownloadFailure::session, false});
  }
  {
    const std::lock_guard hold(shared.lock);
    --shared.running;
  }
  shared.ended.notify_one();
}

PartOrigin withDone(const PartOrigin& origin, std::vector<ByteSpan> done) {
  PartOrigin recorded = origin;
  recorded.done = std::move(done);
  return recorded;
}

// On this thread, every kReportInterval: the blocks written since to the
// listener, and every smallestRange bytes done the record beside the part,
// until no connection runs.
void reportUntilDone(Shared& shared, const Job& job, std::int64_t doneBefore, DownloadListener& listener) {
  const bool reports = listener.followsProgress();
  const int startMs = uptimeMs();
  ProgressReport report{job.origin.total, doneBefore, 10, 0};
  std::int64_t recorded = doneBefore;
  std::unique_lock hold(shared.lock);
  for (bool finished = false; !finished;) {
    shared.ended.wait_for(hold, kReportInterval, [&] { return shared.running == 0; });
    finished = shared.running == 0;
    const std::int64_t fresh = std::exchange(shared.unreported, 0);
    std::optional<PartOrigin> record;
    if (shared.plan.doneBytes() - recorded >= job.settings.smallestRange) {
      recorded = shared.plan.doneBytes();
      record = withDone(job.origin, shared.plan.done());
    }
    hold.unlock();
    for (std::int64_t done = 0; reports && done < fresh;) {
      const std::int64_t block = std::min(kBlockSize, fresh - done);
      done += block;
      report.totalBytes += block;
      report.receivedBytes += block;
      report.elapsedMs = elapsedSince(startMs, uptimeMs());
      listener.onProgress(report);
    }
    // A record that cannot be written leaves the older one, which is still true.
    if (record) keepOrigin(job.part, record);
    hold.lock();
  }
}

// The connections, each on a thread of its own; fewer when the system will
// not start them all (none: the download fails).
std::vector<std::thread> startConnections(Shared& shared, const Job& job, int count) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    try {
      threads.emplace_back(runConnection, std::ref(shared), std::cref(job));
    } catch (const std::system_error&) {
      const std::lock_guard hold(shared.lock);
      shared.running -= count - i;
      break;
    }
  }
  return threads;
}

// A part emptied, or created empty.
bool emptied(const std::filesystem::path& part) {
  LocalFile file = LocalFile::open(part, LocalFile::Mode::rewrite);
  return file.isOpen() && file.close();
}

}  // namespace

bool movesTooSlowly(const Pace& pace, std::int64_t slowRate, std::chrono::milliseconds slowFor) {
  return pace.over >= slowFor && pace.mine * 1000 < slowRate * pace.over.count() && pace.others > pace.mine;
}

SplitOutcome fetchSplit(const Text& url, const std::filesystem::path& part, const PartOrigin& origin,
                        DownloadListener& listener, const DownloadSettings& settings) {
  const std::vector<ByteSpan> done = origin.done.value_or(std::vector<ByteSpan>{});
  // The record comes first: a part emptied under an older record would be
  // taken for what the record says.
  if (!keepOrigin(part, withDone(origin, done)) ||
      (!origin.done && !emptied(part))) {
    return {SplitOutcome::End::failed, DownloadFailure::openFile, false};
  }
  const int connections = std::clamp(settings.connections, 1, kMostConnections);
  Shared shared(RangePlan(origin.total, done, connections, settings.smallestRange), connections);
  Job job{{url}, part, origin, settings};
  job.links.insert(job.links.end(), settings.backups.begin(), settings.backups.end());
  const std::int64_t doneBefore = shared.plan.doneBytes();
  std::vector<std::thread> threads = startConnections(shared, job, connections);
  if (threads.empty()) return {SplitOutcome::End::failed, DownloadFailure::session, false};
  reportUntilDone(shared, job, doneBefore, listener);
  for (std::thread& thread : threads) thread.join();
  keepOrigin(part, withDone(origin, shared.plan.done()));
  if (shared.stopping) return shared.outcome;
  return shared.plan.complete() ? SplitOutcome{SplitOutcome::End::whole} : shared.gaveUp;
}

}  // namespace pindlewick
