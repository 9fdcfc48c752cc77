// Two moments of a DASH batch, written into a window as the batch's workers
// write them: part 116 of a Dolby Vision video being fetched, then merged.
// They give the status label its widest DASH lines. The screenshot programs
// pose them this way because a real merge passes too quickly to picture.
#pragma once

#include <cstdint>

#include "app/part_download.h"
#include "app/progress_display.h"
#include "site/stream_choice.h"

namespace pindlewick::testing {

enum class DashMoment { downloading, merging };

inline void writeDashMoment(WindowPort& window, DashMoment moment) {
  constexpr int kPart = 116;
  constexpr int kDolbyVision = 126;
  constexpr std::int64_t kStreamBytes = std::int64_t{1536} << 20;  // video and audio as one whole
  const Text part = intToText(kPart);
  if (moment == DashMoment::downloading) {
    window.setLabel(Label::status, parseDoneLine(part, site::qualityName(kDolbyVision)));
    showProgress(window, {kStreamBytes, kStreamBytes * 37 / 100, 48000, kStreamBytes * 37 / 100});
  } else {
    // The merge writes the output's bytes through the same row.
    window.setLabel(Label::status, partStatusLine(Phrase::mergeStarting, part, Phrase::mergeStartingEnd));
    showProgress(window, {kStreamBytes, kStreamBytes * 62 / 100, 1900, kStreamBytes * 62 / 100});
  }
}

}  // namespace pindlewick::testing
