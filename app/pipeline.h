// The batch: for each part number, find the part's media link and name (from
// the parse service or the site's API), then download the file into the save
// folder. Everything here runs on the worker thread that started the batch
// and talks to the window only through its WindowPort.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "app/part_list.h"
#include "app/part_resolver.h"
#include "app/window_port.h"
#include "download/download.h"
#include "text/text.h"

namespace pindlewick {

struct PartReport;

// What the command line may ask beyond the window's behaviour; the window
// runs with the defaults.
struct BatchOptions {
  // A part left by an earlier run is continued, and a file already there is
  // checked, when the server proves they belong to the same resource.
  bool continueParts = false;
  // A part that fails for a passing reason is tried again up to this many
  // times, after 1, 2, 4, ... seconds, at most a minute (retryWaitMs).
  int retries = 0;
  // Each stored part's result carries its file's SHA-256 (for a manifest).
  bool fileDigests = false;
  // Connections per file, where the file is large and its host answers
  // ranges (1 to kMostConnections).
  int connections = kDefaultConnections;
  // The parts to fetch; without a list, the window's range.
  std::optional<PartList> parts = std::nullopt;
  // Hears each part as it ends, after its retries and before the next part
  // begins (the command line's manifest).
  std::function<void(const PartReport&)> partEnded = nullptr;
};

enum class PartOutcome {
  downloaded,
  alreadyComplete,
  notResolved,
  unsafeFileName,
  downloadFailed,
  failedWithException,
};

struct PartResult {
  PartOutcome outcome = PartOutcome::notResolved;
  // Failed for a passing reason: trying again may succeed.
  bool worthRetrying = false;
  // This attempt wrote into the part's file, so a retry continues it.
  bool fileStarted = false;
  // No later part could do better: the batch ends here.
  bool endsBatch = false;
  // What the resolver named, once it did: the part's title (UTF-8), its
  // file's name relative to the folder (UTF-8; "" for a name that would
  // leave the folder) and the site's quality number (0 when unknown).
  std::optional<std::string> title = std::nullopt;
  std::string fileName{};
  int quality = 0;
  // The host of the media link whose download gave the outcome; "" when none
  // was tried.
  std::string host{};
  // When the file is stored (downloaded or already complete): its size and
  // lower-case hex SHA-256.
  std::int64_t bytes = 0;
  std::string sha256{};
  // A failure as the user saw it: the status line or the message shown.
  Text failure{};

  bool succeeded() const {
    return outcome == PartOutcome::downloaded || outcome == PartOutcome::alreadyComplete;
  }
};

// How one part of a batch ended, over all of its attempts.
struct PartReport {
  int part = 0;
  PartResult result;
  double seconds = 0;  // wall time, retries and their waits included
};

// The part numbers by how each part ended.
struct BatchSummary {
  std::vector<int> downloaded;
  std::vector<int> alreadyComplete;
  std::vector<int> failed;

  int partsTried() const {
    return static_cast<int>(downloaded.size() + alreadyComplete.size() + failed.size());
  }
};

// The wait before retry number `retry` (from 1) of a part, in milliseconds.
int retryWaitMs(int retry);

// What an attempt at a part does with its file.
struct FileHandling {
  // Continue what an earlier attempt or run left, where the server proves it
  // whole or of the same resource.
  bool resume = false;
  // The result carries the stored file's SHA-256.
  bool digest = false;
  int connections = kDefaultConnections;  // BatchOptions::connections
};

// One attempt at one part of the video at address (UTF-8, as typed).
PartResult processPart(WindowPort& window, PartResolver& resolver, const std::string& address,
                       int part, FileHandling handling = {});
BatchSummary runBatch(WindowPort& window, const PartSource& source, const BatchOptions& options = {});

// The click on the start button: runs one batch on a new thread that nothing
// waits for. The window port is shared so that it outlives the thread. False
// when no thread could be started (nothing has run).
bool startBatch(std::shared_ptr<WindowPort> window, PartSource source, BatchOptions options = {});

}  // namespace pindlewick
