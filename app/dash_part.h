// A part offered as separate video and audio streams: each is downloaded
// into a file of its own beside the part's (NAME.video, NAME.audio, fetched
// through their .part like any download), then both are merged into the
// part's file by our remuxer, and removed only once the merge is whole.
#pragma once

#include <filesystem>

#include "app/pipeline.h"

namespace pindlewick {

// The part whose links carry dash, into path. With resume, a part's file
// already there counts as complete: only a whole merge is renamed into place.
PartResult downloadDashPart(WindowPort& window, const PartLinks& links, const std::filesystem::path& path,
                            FileHandling handling, TextView partNumber);

}  // namespace pindlewick
