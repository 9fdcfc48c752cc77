// Downloads one file from its links the way the window does (each link in
// order, continuing what an earlier one left), with the progress row going to
// a window that draws nothing. run_all.sh times it against curl and wget on
// one link, and with a slow backup host listed first against aria2c.
#include <cstdio>
#include <string>
#include <vector>

#include "app/part_download.h"
#include "bench/silent_window.h"
#include "text/codepage.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE URL...\n", argv[0]);
    return 2;
  }
  pindlewick::bench::SilentWindow window;
  pindlewick::LinksDownload download;
  download.target.path = argv[1];
  // The URLs are ASCII, the same in code page 936.
  for (int i = 2; i < argc; ++i) download.links.emplace_back(std::string(argv[i]));
  const pindlewick::PartResult result = pindlewick::downloadFromLinks(window, download);
  if (!result.succeeded()) std::fprintf(stderr, "%s\n", pindlewick::gbkToUtf8(result.failure).c_str());
  return result.succeeded() ? 0 : 1;
}
