// One DASH part the way the window fetches it: the video stream, then the
// audio stream, each downloaded to disk, then both merged into the part's
// file, the progress row going to a window that draws nothing. run_all.sh
// times it against curl fetching the same two files. Prints the part's two
// phases, "downloads_ms merge_ms", the merge starting with its status line.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/dash_part.h"
#include "app/part_download.h"
#include "bench/silent_window.h"
#include "text/codepage.h"

namespace {

using Clock = std::chrono::steady_clock;

class MergeClock : public pindlewick::bench::SilentWindow {
 public:
  explicit MergeClock(pindlewick::TextView partNumber)
      : mergeLine_(pindlewick::partStatusLine(pindlewick::Phrase::mergeStarting, partNumber,
                                              pindlewick::Phrase::mergeStartingEnd)) {}
  void setLabel(pindlewick::Label label, pindlewick::TextView caption) override {
    if (label == pindlewick::Label::status && caption.bytes() == mergeLine_.bytes()) {
      mergeStart_ = Clock::now().time_since_epoch().count();
    }
  }
  Clock::time_point mergeStart() const { return Clock::time_point(Clock::duration(mergeStart_.load())); }

 private:
  pindlewick::Text mergeLine_;
  std::atomic<Clock::rep> mergeStart_{0};
};

// The links are ASCII, the same in code page 936.
pindlewick::MediaStream stream(const char* url, const char* bytes) {
  pindlewick::MediaStream made;
  made.links.emplace_back(std::string(url));
  made.size = std::strtoll(bytes, nullptr, 10);
  return made;
}

long long millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s VIDEO_URL VIDEO_BYTES AUDIO_URL AUDIO_BYTES OUTPUT\n", argv[0]);
    return 2;
  }
  pindlewick::PartLinks links;
  links.dash = pindlewick::DashStreams{{stream(argv[1], argv[2])}, {stream(argv[3], argv[4])}};
  const pindlewick::Text partNumber{std::string("1")};
  MergeClock window(partNumber);
  const Clock::time_point start = Clock::now();
  const pindlewick::PartResult result = pindlewick::downloadDashPart(window, links, argv[5], {}, partNumber);
  const Clock::time_point end = Clock::now();
  if (!result.succeeded()) {
    std::fprintf(stderr, "%s\n", pindlewick::gbkToUtf8(result.failure).c_str());
    return 1;
  }
  std::printf("%lld %lld\n", millisecondsBetween(start, window.mergeStart()),
              millisecondsBetween(window.mergeStart(), end));
  return 0;
}
