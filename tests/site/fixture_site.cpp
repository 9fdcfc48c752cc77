/*
 * Starts the Python fixture site as a child process, reads the port it announces, and reads back
 * the requests it logged, one JSON object per line. The constructor's initialisers run in
 * declaration order: the temporary folder first, then the process, whose command line points its
 * log into that folder, then the port. Reading the port waits on the fixture's first line, so the
 * site is listening before any test uses it. siteMedia fills one shared media folder per process,
 * and parameterOf takes one query parameter out of a logged request.
 */
#include "tests/site/fixture_site.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/media_samples.h"

namespace pindlewick::testing {
namespace {

// -B keeps Python from writing bytecode beside the script; the caller's options come after --log.
std::vector<std::string> commandLine(const std::filesystem::path& log, const std::vector<std::string>& options) {
  std::vector<std::string> argv = {PINDLEWICK_PYTHON, "-B", PINDLEWICK_TEST_DIR "/site/fixture_site.py", "--log",
                                   linuxPath(log)};
  argv.insert(argv.end(), options.begin(), options.end());
  return argv;
}

// The port the fixture prints as its first line once it listens.
int announcedPort(ChildProcess& fixture) {
  // atoi gives 0 for a line that is not a number, an empty one included, so such a line throws
  // rather than becoming a port.
  const int port = std::atoi(fixture.readLine().c_str());
  if (port <= 0) throw std::runtime_error("the fixture site did not start");
  return port;
}

}  // namespace

// The names fixture_site.py's MEDIA_FILES gives the streams.
bool makeSiteMedia(const std::filesystem::path& folder) {
  // overwrite_existing lets the copy refill a folder that already holds these files instead of
  // failing on them.
  for (const char* name : {"h264", "hevc", "av1", "aac", "eac3", "flac"}) {
    std::filesystem::copy_file(mediaSample(name), folder / (std::string(name) + ".mp4"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Only the encrypted variant's existence decides the result; a failed copy above throws instead
  // of returning false.
  return std::filesystem::exists(withSampleEntry(mediaSample("h264"), "encv", folder / "h264_encrypted.mp4"));
}

std::filesystem::path siteMedia() {
  // Function-local statics: the folder and its media are made on the first call only and shared by
  // every later call in the process.
  static const TempDir folder;
  static const bool made = makeSiteMedia(folder.path());
  (void)made;
  return folder.path();
}

FixtureSite siteWithMedia(std::vector<std::string> options) {
  // --media is appended after the caller's own options.
  options.insert(options.end(), {"--media", linuxPath(siteMedia())});
  return FixtureSite(options);
}

std::optional<std::string> parameterOf(const nlohmann::json& request, std::string_view name) {
  const std::string query = request["query"];
  // start may equal query.size() so the last pair, which has no '&' after it, is still read.
  // Example: query "a=1&try_look=1" with name "try_look" reads "a=1", then "try_look=1", and
  // returns "1".
  for (std::size_t start = 0; start <= query.size();) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string_view pair = std::string_view(query).substr(start, end - start);
    // The '=' check keeps "try_look" from matching "try_looked=1" and rejects a bare name with no
    // value; the value is returned undecoded.
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    // After the last pair end is query.size(), so start passes the size and the loop ends.
    start = end + 1;
  }
  return std::nullopt;
}

FixtureSite::FixtureSite(const std::vector<std::string>& options)
    : process_(commandLine(dir_.path() / "requests.log", options)), port_(announcedPort(process_)) {}

std::string FixtureSite::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

// The fixture writes a request's line before it answers, so every request
// whose answer has arrived is in the log.
std::vector<nlohmann::json> FixtureSite::requests() const {
  std::vector<nlohmann::json> requests;
  // The log is reread on every call, so requests logged since an earlier call appear in a later
  // one.
  for (const std::string& line : loggedLines(dir_.path() / "requests.log")) requests.push_back(nlohmann::json::parse(line));
  return requests;
}

std::vector<nlohmann::json> FixtureSite::requestsFor(const std::string& path) const {
  std::vector<nlohmann::json> matching;
  // requests() returns a fresh vector, so its elements can be moved out.
  for (nlohmann::json& request : requests()) {
    if (request["path"] == path) matching.push_back(std::move(request));
  }
  return matching;
}

}  // namespace pindlewick::testing
