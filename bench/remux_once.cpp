// Merges one video and one audio stream (fragmented MP4, the site's layout)
// into one MP4 with our remuxer, as a DASH part ends. run_all.sh times it
// against ffmpeg's stream copy on the same files.
#include <cstdio>

#include "media/remux.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s VIDEO AUDIO OUTPUT\n", argv[0]);
    return 2;
  }
  if (const auto failure = pindlewick::remux({argv[1], argv[2]}, argv[3])) {
    std::fprintf(stderr, "%s\n", failure->detail.c_str());
    return 1;
  }
  return 0;
}
