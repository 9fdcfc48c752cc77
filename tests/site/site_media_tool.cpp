// Makes the fixture site's real streams (fixture_site.py --media) in the
// folder named by its argument: for a script that runs the fixture itself.
#include <exception>
#include <iostream>

#include "tests/site/fixture_site.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: site_media_tool FOLDER\n";
    return 2;
  }
  try {
    return pindlewick::testing::makeSiteMedia(argv[1]) ? 0 : 1;
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << "\n";
    return 1;
  }
}
