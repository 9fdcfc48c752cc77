// A file fetched over several connections at once, each writing its ranges
// in place into the part. Internal to download/: downloadFile starts it once
// the first answer has shown that the host answers ranges.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "download/download.h"
#include "download/part_file.h"
#include "text/text.h"

namespace pindlewick {

// Why a download failed; each has its message (download_file.cpp). "read
// failed" comes from two places: the connection (read) and a body that does
// not make the whole file (incomplete, always worth retrying).
enum class DownloadFailure { none, session, openUrl, openFile, read, incomplete, write };

struct SplitOutcome {
  enum class End { whole, failed, rangesRefused };
  // rangesRefused: a range was answered with the whole resource (the host
  // stopped answering ranges, or the resource changed); what is done stays
  // recorded, but only a fetch of the whole file over one connection helps.
  End end = End::failed;
  DownloadFailure failure = DownloadFailure::none;
  bool worthRetrying = false;
};

// What one connection and the others moved over a window of time.
struct Pace {
  std::int64_t mine = 0;
  std::int64_t others = 0;
  std::chrono::milliseconds over{0};
};
// Whether the connection should move its range to the next link: over a whole
// window of slowFor it moved less than slowRate bytes a second, and the
// others together moved more.
bool movesTooSlowly(const Pace& pace, std::int64_t slowRate, std::chrono::milliseconds slowFor);

// Fetches the bytes of the resource origin describes that its record does
// not hold (origin.done; none: nothing yet) from url into part over
// settings.connections connections, reporting each written block to the
// listener on this thread and keeping what is done beside the part. A part
// without a record is emptied first.
SplitOutcome fetchSplit(const Text& url, const std::filesystem::path& part, const PartOrigin& origin,
                        DownloadListener& listener, const DownloadSettings& settings);

}  // namespace pindlewick
