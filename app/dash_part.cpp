#include "app/dash_part.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/part_download.h"
#include "download/file_claim.h"
#include "download/local_file.h"
#include "download/sha256.h"
#include "media/remux.h"

namespace pindlewick {
namespace {

namespace fs = std::filesystem;

// The chosen stream and at most this many after it when its links all fail.
constexpr std::size_t kStreamsTried = 3;

fs::path besidePart(const fs::path& path, const char* suffix) { return fs::path(path) += suffix; }

struct StreamFetched {
  PartResult result;
  const MediaStream* stream = nullptr;  // the one obtained
};

// The streams of one kind in order until one is stored; only the last one
// tried shows its failure. A stream continues only a part it left itself
// (its resource is kept beside the part), never what another one left.
StreamFetched downloadStream(WindowPort& window, const std::vector<MediaStream>& streams, const fs::path& path,
                             const PartLinks& links, FileHandling handling, const RowShare& share) {
  const std::size_t tried = std::min(streams.size(), kStreamsTried);
  StreamFetched fetched;
  bool fileStarted = false;
  for (std::size_t i = 0; i < tried; ++i) {
    const LinksDownload download{streams[i].links,
                                 {path, handling.resume, streams[i].size, streams[i].resource},
                                 {.headers = links.downloadHeaders, .connections = handling.connections},
                                 share,
                                 i + 1 == tried};
    fetched = {downloadFromLinks(window, download), &streams[i]};
    fileStarted = fileStarted || fetched.result.fileStarted;
    if (fetched.result.succeeded()) break;
  }
  fetched.result.fileStarted = fileStarted;
  return fetched;
}

// The merge's progress in the row: its bytes written of its whole.
RemuxProgress mergeProgress(WindowPort& window) {
  if (!window.showsProgress()) return {};
  const auto start = std::chrono::steady_clock::now();
  return [&window, start](std::int64_t written, std::int64_t total) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    showShare(window, {total, written, std::max(1, static_cast<int>(elapsed.count())), written}, {});
    return true;
  };
}

// The part's file once stored: its size, and its SHA-256 when asked for
// (read once more: the remuxer does not hash what it writes).
PartResult stored(PartOutcome outcome, const fs::path& path, FileHandling handling) {
  PartResult result{outcome};
  result.bytes = entryAt(path).size;
  if (handling.digest) {
    Sha256 digest;
    if (digest.updateFromFile(path, result.bytes)) result.sha256 = digest.finishHex();
  }
  return result;
}

bool isEncrypted(const std::optional<RemuxFailure>& failure) {
  return failure && failure->kind == RemuxFailure::Kind::encrypted;
}

// Nothing of an encrypted stream can be stored: a part failure in the status
// line, no message.
PartResult encryptedPart(WindowPort& window, TextView partNumber) {
  const Text line = concatText({partNumber, phrase(Phrase::parseFailedBecause), phrase(Phrase::streamEncrypted),
                                phrase(Phrase::fullStop)});
  window.setLabel(Label::status, line);
  PartResult result{PartOutcome::downloadFailed};
  result.failure = line;
  return result;
}

PartResult merged(WindowPort& window, const RemuxInputs& inputs, const fs::path& path, FileHandling handling,
                  TextView partNumber) {
  window.setLabel(Label::status, partStatusLine(Phrase::mergeStarting, partNumber, Phrase::mergeStartingEnd));
  const std::optional<RemuxFailure> failure = remux(inputs, path, mergeProgress(window));
  if (!failure) {
    removeFile(inputs.video);
    if (inputs.audio) removeFile(*inputs.audio);
    return stored(PartOutcome::downloaded, path, handling);
  }
  if (isEncrypted(failure)) return encryptedPart(window, partNumber);
  return failureShown(window, PartOutcome::downloadFailed, phrase(Phrase::mergeFailed));
}

// Both streams fetched, then merged; the row follows the streams as one
// whole, video first.
PartResult fetchAndMerge(WindowPort& window, const PartLinks& links, const fs::path& path, FileHandling handling,
                         TextView partNumber) {
  const DashStreams& dash = *links.dash;
  const std::int64_t audioSize = dash.audio.empty() ? 0 : dash.audio.front().size;
  const std::optional<std::int64_t> audioAfter =
      dash.audio.empty() || audioSize > 0 ? std::optional(audioSize) : std::nullopt;
  const RemuxInputs inputs{besidePart(path, ".video"),
                           dash.audio.empty() ? std::nullopt : std::optional(besidePart(path, ".audio"))};
  const StreamFetched video = downloadStream(window, dash.video, inputs.video, links, handling, {0, audioAfter});
  if (!video.result.succeeded()) return video.result;
  // The streams are settled once a video is obtained: the audio has no
  // quality to name.
  window.setLabel(Label::status, parseDoneLine(partNumber, video.stream->qualityName));
  if (isEncrypted(checkStream(inputs.video))) return encryptedPart(window, partNumber);
  PartResult result = video.result;
  if (inputs.audio) {
    result = downloadStream(window, dash.audio, *inputs.audio, links, handling, {video.result.bytes, 0}).result;
    result.fileStarted = true;  // the video is stored: a retry checks it instead of fetching it again
  }
  if (result.succeeded()) {
    result = merged(window, inputs, path, handling, partNumber);
    result.host = video.result.host;
  }
  result.quality = video.stream->quality;
  return result;
}

}  // namespace

PartResult downloadDashPart(WindowPort& window, const PartLinks& links, const fs::path& path,
                            FileHandling handling, TextView partNumber) {
  const std::optional<FileClaim> claim = FileClaim::take(path);
  if (!claim) return failureShown(window, PartOutcome::downloadFailed, phrase(Phrase::fileBeingWritten));
  if (handling.resume && entryAt(path).kind == FileEntry::Kind::file) {
    return stored(PartOutcome::alreadyComplete, path, handling);
  }
  if (links.dash->video.empty()) return failureShown(window, PartOutcome::downloadFailed, phrase(Phrase::cannotOpenUrl));
  return fetchAndMerge(window, links, path, handling, partNumber);
}

}  // namespace pindlewick
