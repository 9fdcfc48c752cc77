/*
 * Fetches one file of a part from a list of links and turns the outcome into a PartResult for the
 * batch. downloadFromLinks calls downloadFile once per link, each continuing the file an earlier
 * link touched. Every link but the last reports to a silent listener, so the shown listener sees
 * only the last link's failure. resultOf then maps the download's outcome, and showShare places
 * each progress report within a row that spans several files.
 */
#include "app/part_download.h"

#include "app/progress_display.h"
#include "site/address.h"
#include "text/codepage.h"

namespace pindlewick {
namespace {

// The window as the download sees it: the progress row and the messages.
class WindowDownloadListener : public DownloadListener {
 public:
  // share is held by reference, so the RowShare must outlive the listener; in downloadFromLinks
  // both live in the same call.
  WindowDownloadListener(WindowPort& window, const RowShare& share, bool showsFailure)
      : window_(window), share_(share), showsFailure_(showsFailure) {}
  void onProgress(const ProgressReport& report) override { showShare(window_, report, share_); }
  void onFailure(TextView message) override {
    if (!showsFailure_) return;
    window_.showMessage(message, phrase(Phrase::messageCaption));
    // Kept so resultOf records as the part's failure exactly the message the user saw; it stays
    // empty when failures are not shown.
    shownFailure_ = message;
  }
  bool followsProgress() const override { return window_.showsProgress(); }
  const Text& shownFailure() const { return shownFailure_; }

 private:
  WindowPort& window_;
  const RowShare& share_;
  bool showsFailure_;
  Text shownFailure_;
};

// The host alone: a media link's query may carry a signature.
std::string hostOfLink(TextView link) { return site::hostOf(gbkToUtf8(link)); }

PartResult resultOf(const DownloadResult& result, bool fileStarted, TextView link, const Text& shownFailure) {
  // Starts as a failure carrying the download's retry advice. A stored or already complete file
  // clears that advice and takes size and digest, while a failure returns early with the shown
  // message.
  PartResult part{PartOutcome::downloadFailed, result.worthRetrying, fileStarted};
  part.host = hostOfLink(link);
  switch (result.outcome) {
    case DownloadResult::Outcome::stored: part.outcome = PartOutcome::downloaded; break;
    case DownloadResult::Outcome::alreadyComplete: part.outcome = PartOutcome::alreadyComplete; break;
    case DownloadResult::Outcome::failed: part.failure = shownFailure; return part;
  }
  part.worthRetrying = false;
  part.bytes = result.size;
  part.sha256 = result.sha256;
  return part;
}

}  // namespace

Text partStatusLine(Phrase before, TextView partNumber, Phrase after) {
  return concatText({phrase(before), partNumber, phrase(after)});
}

Text parseDoneLine(TextView partNumber, const std::string& qualityName) {
  // Without a known quality, the line is the plain one with no quality phrase.
  if (qualityName.empty()) return partStatusLine(Phrase::parseDone, partNumber, Phrase::parseDoneEnd);
  return concatText({phrase(Phrase::parseDone), partNumber, phrase(Phrase::parseDoneQuality),
                     utf8ToGbk(qualityName), phrase(Phrase::parseDoneQualityEnd)});
}

PartResult failureShown(WindowPort& window, PartOutcome outcome, TextView message) {
  window.showMessage(message, phrase(Phrase::messageCaption));
  PartResult result{outcome};
  result.failure = message;
  return result;
}

void showShare(WindowPort& window, const ProgressReport& report, const RowShare& share) {
  ProgressReport whole = report;
  whole.totalBytes += share.before;
  // Example: before 100, file length 50, after 30 gives 180. An unknown file length or unknown
  // later bytes gives 0, so no whole is claimed.
  whole.fileLength = report.fileLength == 0 || !share.after ? 0 : share.before + report.fileLength + *share.after;
  showProgress(window, whole);
}

PartResult downloadFromLinks(WindowPort& window, const LinksDownload& download) {
  WindowDownloadListener shown(window, download.share, download.showsFailure);
  WindowDownloadListener quiet(window, download.share, false);
  DownloadResult result;
  bool fileStarted = false;
  std::size_t i = 0;
  for (;; ++i) {
    // With no links at all, the first pass is already the last: downloadFile gets an empty link
    // and the shown listener.
    const bool last = i + 1 >= download.links.size();
    TargetFile target = download.target;
    // Once any earlier link has written into the file, later ones resume it rather than starting
    // over.
    target.resume = target.resume || fileStarted;
    const TextView link = i < download.links.size() ? TextView(download.links[i]) : TextView();
    // A connection too slow on this link takes its range on to the next ones.
    DownloadSettings settings = download.settings;
    // Only links still untried are offered as backups.
    if (i + 1 < download.links.size()) settings.backups.assign(download.links.begin() + i + 1, download.links.end());
    // Earlier links report to the quiet listener, so a failure that a later link may still recover
    // is never shown.
    result = downloadFile(link, target, last ? shown : quiet, settings);
    fileStarted = fileStarted || result.fileTouched;
    if (result.succeeded() || last) break;
  }
  // i is where the loop stopped, so the host recorded is that of the link whose result is
  // reported.
  const TextView link = i < download.links.size() ? TextView(download.links[i]) : TextView();
  return resultOf(result, fileStarted, link, shown.shownFailure());
}

}  // namespace pindlewick
