// Streaming download of one URL into one local file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace pindlewick {

// One report after a stored block. The counts are 64-bit all the way to the
// row, so files past 2 GiB show right.
struct ProgressReport {
  std::int64_t fileLength = 0;     // of the whole file; 0 when unknown
  std::int64_t totalBytes = 0;     // in the file after this block
  int elapsedMs = 10;              // since the first byte was expected; never 0
  std::int64_t receivedBytes = 0;  // by this call
};

// What a download tells the one who started it. Called on the downloading
// thread.
class DownloadListener {
 public:
  virtual ~DownloadListener() = default;
  // After every stored block of at most 10240 bytes, never before it is
  // written; only when followsProgress().
  virtual void onProgress(const ProgressReport& report) = 0;
  // Shows a failure; returns once the user has seen it. The download cleans
  // up only afterwards.
  virtual void onFailure(TextView message) = 0;
  // Whether anybody follows the progress; when nobody does, the download
  // skips the work of reporting every block.
  virtual bool followsProgress() const { return true; }
};

// Connections to one host for one file: the product's default, and the most
// a user may ask for.
constexpr int kDefaultConnections = 4;
constexpr int kMostConnections = 16;

// The limits that keep a download from hanging, and the request's headers.
// The defaults are the product's; tests shorten the limits. (HTTPS trust
// follows ScopedTrustedAuthorities, as for httpRequest.)
struct DownloadSettings {
  std::chrono::milliseconds connectLimit{60'000};
  // A body (or a response head) that moves no byte for this long fails.
  std::chrono::milliseconds stallLimit{60'000};
  // Header lines ("Name: value") sent besides the fixed ones; one naming a
  // fixed header replaces it.
  std::vector<std::string> headers;
  // A file of at least splitFrom bytes from a host that answers ranges is
  // fetched over this many connections (1 to kMostConnections), each taking
  // ranges of at least smallestRange bytes; the rest of a range is split for a
  // connection that has finished while another has more than that left.
  int connections = kDefaultConnections;
  std::int64_t splitFrom = std::int64_t{16} << 20;
  std::int64_t smallestRange = std::int64_t{4} << 20;
  // Other links of the same file, in order. A connection that moves fewer
  // than slowRate bytes a second for slowFor, while the others together move
  // more, fetches the rest of its range from the next of them instead of
  // waiting for the stall limit.
  std::vector<Text> backups{};
  std::int64_t slowRate = 100'000;
  std::chrono::milliseconds slowFor{10'000};
  // Whether the result carries the stored file's SHA-256. It is computed as
  // the bytes are written, which costs a good part of a fast download's
  // time, so only a caller that keeps it asks.
  bool digest = false;
};

struct DownloadResult {
  enum class Outcome { stored, alreadyComplete, failed };
  Outcome outcome = Outcome::failed;
  // A failure for a passing reason (refused, reset, timed out, stalled, cut
  // short, a 5xx or 429 answer): trying again may succeed.
  bool worthRetrying = false;
  // The part file was opened, so it may hold part of the body.
  bool fileTouched = false;
  // The stored file when it succeeded: its size and lower-case hex SHA-256
  // ("" when not asked for, or when the platform offers none).
  std::int64_t size = 0;
  std::string sha256{};

  bool succeeded() const { return outcome != Outcome::failed; }
};

// The file a download stores, and what the caller knows of it.
struct TargetFile {
  std::filesystem::path path;
  // Continue what an earlier download left (a part, or the file itself) when
  // the server proves it belongs to the same resource.
  bool resume = false;
  // The size the source announced for the file; 0 when unknown.
  std::int64_t expectedSize = 0;
  // The caller's name for the resource, kept beside a part: a part of
  // another one is never continued, even where the server could not tell
  // them apart (one of several streams offered for one file). "" for none.
  std::string resource{};
};

// Fetches url (code page 936) with a GET and streams the body into
// TARGET.part beside the target; only a whole body, in a file closed cleanly,
// then replaces the target. Whatever fails, the target stays as it was.
//
// Only a final answer (after redirects) of 2xx is stored; any other is
// "cannot open the URL". A body counts as whole when it reaches the size the
// answer gave (its length, or the total of its Content-Range) and the size
// expected; otherwise it is "read failed", worth retrying. A 206 is stored
// only when its range starts where the part ends (at 0 for a request without
// a range).
//
// Without resume, a part left by an earlier download is started afresh. With
// it, a part whose origin is kept beside it is continued (a range from its
// size, If-Range its validator); an answer naming another total, or a 200,
// starts it over. With no part but a target, the target is checked by a
// range from its size: a 416 whose "bytes */N" is its size (and the expected
// size) means it is already complete; any other answer fetches it afresh into
// the part, never onto the target. Every failure is shown through the
// listener before the download cleans up.
//
// A file of settings.splitFrom bytes or more whose host answers ranges (and
// a part whose record holds the spans several connections wrote) is fetched
// over settings.connections connections, each writing its ranges in place;
// the listener still hears every block on this thread, after it is written,
// counted over all of them. A range answered with the whole file (200) starts
// the file over on one connection.
DownloadResult downloadFile(TextView url, const TargetFile& target, DownloadListener& listener,
                            const DownloadSettings& settings = {});

}  // namespace pindlewick
