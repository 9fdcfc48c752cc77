// Downloading a part's file from its links, shared by the part whose media is
// one file and the part offered as separate video and audio streams.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/pipeline.h"
#include "download/download.h"
#include "text/phrases.h"

namespace pindlewick {

// A part's status line: its number between two phrases.
Text partStatusLine(Phrase before, TextView partNumber, Phrase after);
// "解析nP完成，正在下载。", with the quality obtained (UTF-8) when known.
Text parseDoneLine(TextView partNumber, const std::string& qualityName);

// A part that fails with a message: shown, and kept as the part's failure.
PartResult failureShown(WindowPort& window, PartOutcome outcome, TextView message);

// Where one file's bytes sit in the progress row when the row follows several
// files as one whole: after `before` bytes of earlier files, with `after`
// bytes of later ones to come (nullopt: unknown, so no share is shown).
struct RowShare {
  std::int64_t before = 0;
  std::optional<std::int64_t> after = 0;
};

// Shows one report of a file's download or merge in the row, as its share.
void showShare(WindowPort& window, const ProgressReport& report, const RowShare& share);

// How one file is fetched from its links.
struct LinksDownload {
  std::vector<Text> links;  // tried in order, each continuing what an earlier one left
  TargetFile target;
  DownloadSettings settings;
  RowShare share{};
  // Whether the last link's failure is shown: not when something else is
  // still to be tried.
  bool showsFailure = true;
};

// The links in turn until one is stored; one message, for the last, when
// none is.
PartResult downloadFromLinks(WindowPort& window, const LinksDownload& download);

}  // namespace pindlewick
