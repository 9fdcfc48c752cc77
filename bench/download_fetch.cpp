// Downloads one URL into one file the way the window does, with the progress
// row going to a window that draws nothing. run_all.sh times it against curl
// and wget.
#include <cstdio>

#include "app/progress_display.h"
#include "bench/silent_window.h"
#include "download/download.h"
#include "text/codepage.h"

namespace {

class ProgressToWindow : public pindlewick::DownloadListener {
 public:
  void onProgress(const pindlewick::ProgressReport& report) override {
    pindlewick::showProgress(window_, report);
  }
  void onFailure(pindlewick::TextView message) override {
    std::fprintf(stderr, "%s\n", pindlewick::gbkToUtf8(message).c_str());
  }

 private:
  pindlewick::bench::SilentWindow window_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s URL FILE\n", argv[0]);
    return 2;
  }
  ProgressToWindow listener;
  // The URL is ASCII, the same in code page 936.
  const pindlewick::Text url{std::string(argv[1])};
  return pindlewick::downloadFile(url, {argv[2]}, listener).succeeded() ? 0 : 1;
}
