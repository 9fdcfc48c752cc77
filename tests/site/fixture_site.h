// The fixture of the video site (fixture_site.py beside this file) as a
// child process on 127.0.0.1, with the log of the requests it got.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_servers.h"

namespace pindlewick::testing {

// The real streams for the fixture's --media, made by ffmpeg, into folder;
// false when one could not be made.
bool makeSiteMedia(const std::filesystem::path& folder);
// A folder of them made once per test process.
std::filesystem::path siteMedia();

class FixtureSite {
 public:
  // options: those of fixture_site.py other than --log ("--no-finger",
  // "--stale-keys", "--rotate-keys", "--size-off", "--cut", PATH, K,
  // "--media", linuxPath(siteMedia())).
  explicit FixtureSite(const std::vector<std::string>& options = {});
  // The API base, the CDN and the short links alike: "http://127.0.0.1:<port>".
  std::string base() const;
  // Every request answered so far, in arrival order: method, path, query and
  // headers (lower-case names).
  std::vector<nlohmann::json> requests() const;
  // The requests for path alone.
  std::vector<nlohmann::json> requestsFor(const std::string& path) const;

 private:
  TempDir dir_;
  ChildProcess process_;
  int port_;
};

// The fixture site with options, serving the streams of siteMedia().
FixtureSite siteWithMedia(std::vector<std::string> options = {});

// The value of one parameter of a recorded request's query, as sent;
// nothing when the query has none of that name.
std::optional<std::string> parameterOf(const nlohmann::json& request, std::string_view name);

}  // namespace pindlewick::testing
