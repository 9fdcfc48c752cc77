// pindlewick-cli [options] URL FIRST LAST FOLDER
// pindlewick-cli [options] --parts LIST URL FOLDER
//
// Runs one batch in the terminal. The arguments stand for the window's edit
// boxes; a list of parts may take the place of the two numbers. stdout: each
// status line (or, with --trace, every write to any control as
// "name<TAB>text"); stderr: messages, on a terminal a live progress row, and
// a closing summary; with --manifest, a line of JSON for each part in a file.
// Exit status: 0 all parts downloaded (or already complete), 1 a part
// failed, 2 usage or a manifest that cannot be opened. The platform's entry point
// (entry_posix.cpp, entry_win32.cpp) hands over the arguments in UTF-8.
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/account_command.h"
#include "app/cli/command_line.h"
#include "app/cli/folder_argument.h"
#include "app/cli/manifest.h"
#include "app/account.h"
#include "app/initial_state.h"
#include "app/pipeline.h"
#include "app/site_part_resolver.h"
#include "http/proxy.h"
#include "site/site_resolver.h"
#include "site/stream_choice.h"
#include "text/codepage.h"
#include "text/phrases.h"

namespace pindlewick {
namespace {

constexpr std::string_view kUsage =
    "usage: pindlewick-cli [options] URL FIRST LAST FOLDER\n"
    "       pindlewick-cli [options] --parts LIST URL FOLDER\n"
    "       pindlewick-cli login [--cookie VALUE] | logout | status   (the account; login --help)\n"
    "  URL     the video's page address, or a collection's (space.bilibili.com/MID/lists/SID?type=season)\n"
    "  FIRST   the first part number\n"
    "  LAST    the last part number\n"
    "  FOLDER  the save folder, put in front of each file name as typed\n"
    "  --parts LIST    these parts instead of FIRST to LAST: numbers and ranges, such as 1,3,5-7;\n"
    "                  N-LAST goes on to the video's last part (not with --service)\n"
    "options:\n"
    "  --service BASE  ask this parse service (scheme, host, optional port) for each part\n"
    "  --site BASE     the site's API, login and main site at this one base (default: their own hosts);\n"
    "                  not with --service\n"
    "  --trace         print every write to a control instead of the status lines\n"
    "  --continue      resume a part an earlier run left (FILE.part), or check a file\n"
    "                  already there, when the server proves them the same file\n"
    "  --retries N     try a part that failed for a passing reason up to N more times\n"
    "  --connections N fetch a file of 16 MiB or more over N connections at once, 1 to 16, where its\n"
    "                  host answers ranges (default 4)\n"
    "  --manifest FILE write FILE anew with a line of JSON for each part as it ends (part, title,\n"
    "                  file, outcome, bytes, sha256, quality, host, seconds); when FILE cannot be\n"
    "                  opened, nothing is asked and the exit status is 2, as for a usage error\n"
    "  --video-only    a single-part video in a collection is that video alone, not the collection\n"
    "                  (not with --service)\n"
    "  --formats       list the streams the site offers for the first part, marking with * those\n"
    "                  the options choose, and download nothing (not with --service)\n"
    "  --quality Q     the best video quality wanted: a number (80) or a name (1080P; the README\n"
    "                  lists them all)\n"
    "  --codec LIST    the video codecs in order of preference: avc (h264), hevc (h265), av1;\n"
    "                  those left out follow in this order (default avc,hevc,av1)\n"
    "  --audio best    the sound of the highest bandwidth, Dolby and Hi-Res included (default:\n"
    "                  AAC of the highest bandwidth)\n"
    "  --cookie VALUE  log in for this run with your own cookie (a cookies.txt file or a line\n"
    "                  \"SESSDATA=...; bili_jct=...\") instead of the login kept (pindlewick-cli login)\n"
    "  --proxy URL     send every request through this proxy\n"
    "  --no-proxy      send every request directly\n"
    "                  (without either: the proxy of http_proxy, https_proxy, all_proxy and no_proxy;\n"
    "                  on Windows, where none is set, the system's proxy setting)\n";

// More tries than this would wait for days.
constexpr int kMostRetries = 16;

struct Options {
  std::optional<std::string> serviceBase;
  std::optional<std::string> siteBase;
  bool trace = false;
  std::optional<ProxyChoice> proxy;  // given: overrides the environment and the system
  std::optional<std::string> manifest;  // the path, UTF-8
  bool formats = false;
  bool videoOnly = false;  // --video-only
  std::optional<std::string> cookie;  // --cookie VALUE, the run's login in place of the one kept
  site::StreamKind streams = site::StreamKind::dash;
  site::StreamPreferences preferences;
  bool choosesStreams = false;  // one of --quality, --codec, --audio was given
  bool choosesDash = false;     // one of --codec, --audio was given: they have no progressive stream to choose
  BatchOptions batch;
  std::array<std::string, 4> editBoxes;  // by EditBox, UTF-8 as given
};

// Each write ends with a flush: where the streams are buffered (Windows, so
// that a character's bytes reach the console together) every piece then
// shows at once, and stderr and stdout stay in order.
class TerminalWindow final : public WindowPort {
 public:
  TerminalWindow(const Options& options, bool stderrIsTerminal)
      : options_(options), liveRow_(!options.trace && stderrIsTerminal) {}

  std::string readEditBox(EditBox box) override {
    return options_.editBoxes[static_cast<std::size_t>(box)];
  }

  void setLabel(Label label, TextView caption) override {
    const std::lock_guard lock(mutex_);
    if (options_.trace) return traceLine(controlName(label), gbkToUtf8(caption));
    if (label == Label::status) {
      clearRow();
      std::printf("%s\n", gbkToUtf8(caption).c_str());
      std::fflush(stdout);
      return;
    }
    row_[static_cast<std::size_t>(label)] = caption;
    // The percentage is the last of a block's three writes, so the row is
    // whole then; without a content length only the speed comes, less often.
    drawRow(label == Label::percent ? kRowRefresh : kRowRefreshSpeedOnly);
  }

  void setProgressBar(int position) override {
    const std::lock_guard lock(mutex_);
    if (options_.trace) return traceLine(kProgressBarName, std::to_string(position));
    barPosition_ = position;
  }

  void showMessage(TextView message, TextView caption) override {
    const std::lock_guard lock(mutex_);
    clearRow();
    std::fprintf(stderr, "%s%s\n", gbkToUtf8(caption).c_str(), gbkToUtf8(message).c_str());
    std::fflush(stderr);
  }

  // Without a trace or a terminal nobody sees the row, so it is not even made.
  bool showsProgress() const override { return options_.trace || liveRow_; }

 private:
  static void traceLine(std::string_view name, const std::string& text) {
    std::printf("%.*s\t%s\n", static_cast<int>(name.size()), name.data(), text.c_str());
    std::fflush(stdout);
  }

  static constexpr std::chrono::milliseconds kRowRefresh{100};
  static constexpr std::chrono::milliseconds kRowRefreshSpeedOnly{1000};

  void drawRow(std::chrono::milliseconds minimumGap) {
    if (!liveRow_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDrawn_ < minimumGap) return;
    lastDrawn_ = now;
    constexpr int kWidth = 30;
    const int filled = std::clamp(barPosition_, 0, 100) * kWidth / 100;
    std::fprintf(stderr, "\r\033[K%s [%s%s] %s",
                 gbkToUtf8(row_[static_cast<std::size_t>(Label::speed)]).c_str(),
                 std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(),
                 gbkToUtf8(row_[static_cast<std::size_t>(Label::percent)]).c_str());
    std::fflush(stderr);
    rowShown_ = true;
  }

  // Also restarts the refresh clock, so a new download's row first shows
  // once its first blocks are in.
  void clearRow() {
    lastDrawn_ = std::chrono::steady_clock::now();
    if (!rowShown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    rowShown_ = false;
  }

  const Options& options_;
  const bool liveRow_;
  std::mutex mutex_;
  std::array<Text, 3> row_;  // by Label, code page 936 until drawn
  int barPosition_ = 0;
  bool rowShown_ = false;
  std::chrono::steady_clock::time_point lastDrawn_{};
};

// A whole number from lowest to highest, as an option's value.
std::optional<int> countIn(std::string_view text, int lowest, int highest) {
  int count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size() || count < lowest || count > highest) {
    return std::nullopt;
  }
  return count;
}

std::string failedParts(const std::vector<int>& parts) {
  std::string list;
  for (int part : parts) list += (list.empty() ? "" : " ") + std::to_string(part) + "P";
  return list;
}

// One line after the batch: how many parts were downloaded, which failed and
// the option that fetches exactly those again, how many were already complete.
Text countOf(const std::vector<int>& parts) { return intToText(static_cast<int>(parts.size())); }

void printSummary(const BatchSummary& summary) {
  Text line = concatText({phrase(Phrase::summaryDownloaded), countOf(summary.downloaded),
                          phrase(Phrase::summaryFailed), countOf(summary.failed)});
  if (!summary.failed.empty()) {
    line += concatText({phrase(Phrase::summaryFailedPartsOpen), Text(failedParts(summary.failed)),
                        phrase(Phrase::summaryFailedPartsClose)});
  }
  line += concatText({phrase(Phrase::summaryComplete), countOf(summary.alreadyComplete)});
  if (!summary.failed.empty()) {
    line += concatText({phrase(Phrase::summaryRetryFailed), Text("--parts " + partListText(summary.failed))});
  }
  std::fputs((gbkToUtf8(line) + "\n").c_str(), stderr);
}

// The positional arguments in the edit boxes: URL FIRST LAST FOLDER, or with
// a list of parts URL FOLDER.
bool fillEditBoxes(Options& options, const std::vector<std::string_view>& positional) {
  if (!options.batch.parts) {
    if (positional.size() != options.editBoxes.size()) return false;
    for (std::size_t i = 0; i < positional.size(); ++i) options.editBoxes[i] = positional[i];
    return true;
  }
  // Only the site says how many parts a video has.
  if (positional.size() != 2 || (options.batch.parts->endsAtLast && options.serviceBase)) return false;
  options.editBoxes[static_cast<std::size_t>(EditBox::pageUrl)] = positional[0];
  options.editBoxes[static_cast<std::size_t>(EditBox::folder)] = positional[1];
  return true;
}

std::string& folderBox(Options& options) { return options.editBoxes[static_cast<std::size_t>(EditBox::folder)]; }

// nullopt for a usage error.
std::optional<Options> parseArguments(const std::vector<std::string>& arguments, bool splitByWindowsRuntime) {
  Options options;
  std::vector<std::string_view> positional;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const bool valueFollows = i + 1 < arguments.size();
    if (arguments[i] == "--trace") {
      options.trace = true;
    } else if (arguments[i] == "--continue") {
      options.batch.continueParts = true;
    } else if (arguments[i] == "--retries" && valueFollows) {
      const std::optional<int> retries = countIn(arguments[++i], 0, kMostRetries);
      if (!retries) return std::nullopt;
      options.batch.retries = *retries;
    } else if (arguments[i] == "--connections" && valueFollows) {
      const std::optional<int> connections = countIn(arguments[++i], 1, kMostConnections);
      if (!connections) return std::nullopt;
      options.batch.connections = *connections;
    } else if (arguments[i] == "--parts" && valueFollows) {
      options.batch.parts = readPartList(arguments[++i]);
      if (!options.batch.parts) return std::nullopt;
    } else if (arguments[i] == "--proxy" && valueFollows && !options.proxy && !arguments[i + 1].empty()) {
      options.proxy = ProxyChoice{ProxyChoice::Kind::named, arguments[++i]};
    } else if (arguments[i] == "--manifest" && valueFollows && !arguments[i + 1].empty()) {
      options.manifest = arguments[++i];
    } else if (arguments[i] == "--no-proxy" && !options.proxy) {
      options.proxy = ProxyChoice{ProxyChoice::Kind::none, ""};
    } else if (arguments[i] == "--cookie" && valueFollows && !options.cookie) {
      options.cookie = arguments[++i];
    } else if (arguments[i] == "--formats") {
      options.formats = true;
    } else if (arguments[i] == "--video-only") {
      options.videoOnly = true;
    } else if (arguments[i] == "--quality" && valueFollows) {
      options.preferences.qualityCeiling = site::readQuality(arguments[++i]);
      if (!options.preferences.qualityCeiling) return std::nullopt;
      options.choosesStreams = true;
    } else if (arguments[i] == "--codec" && valueFollows) {
      const auto codecs = site::readCodecs(arguments[++i]);
      if (!codecs) return std::nullopt;
      options.preferences.codecs = *codecs;
      options.choosesStreams = options.choosesDash = true;
    } else if (arguments[i] == "--audio" && valueFollows && arguments[i + 1] == "best") {
      options.preferences.bestAudio = true;
      options.choosesStreams = options.choosesDash = true;
      ++i;
    } else if (arguments[i] == "--progressive") {
      options.streams = site::StreamKind::progressive;
    } else if (arguments[i] == "--service" && valueFollows) {
      options.serviceBase = std::string(arguments[++i]);
    } else if (arguments[i] == "--site" && valueFollows) {
      options.siteBase = std::string(arguments[++i]);
    } else if (arguments[i].starts_with("--")) {
      return std::nullopt;
    } else {
      positional.push_back(arguments[i]);
    }
  }
  if (!fillEditBoxes(options, positional)) return std::nullopt;
  // Parts come from one source, named once.
  if (options.serviceBase && options.siteBase) return std::nullopt;
  // A parse service offers one stream, no choice; nor does the progressive MP4 between codecs or sounds.
  const bool progressive = options.streams == site::StreamKind::progressive;
  if ((options.formats || options.choosesStreams || progressive || options.cookie || options.videoOnly) &&
      options.serviceBase) {
    return std::nullopt;
  }
  if (progressive && options.choosesDash) return std::nullopt;
  if (splitByWindowsRuntime) folderBox(options) = folderMeantOnWindows(folderBox(options));
  return options;
}

// The part --formats lists: the range's first.
std::optional<int> firstPart(const Options& options) {
  if (options.batch.parts) return options.batch.parts->runs.front().first;
  const std::string& text = options.editBoxes[static_cast<std::size_t>(EditBox::firstPart)];
  int part = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), part);
  if (error != std::errc() || end != text.data() + text.size() || part < 1) return std::nullopt;
  return part;
}

std::string formatLine(const site::DashStream& stream, std::string_view kind, const std::string& name,
                       bool chosen) {
  return (chosen ? "* " : "  ") + site::streamLine(stream, kind, name);
}

// One line for each stream offered, in the site's order; the first
// candidates of the choice are the chosen ones.
void printFormats(const site::DashStreams& offered, const site::StreamChoice& choice) {
  const auto chosen = [](const std::vector<site::StreamCandidate>& candidates, const site::DashStream& stream) {
    return !candidates.empty() && candidates.front().stream == stream;
  };
  std::vector<std::string> lines;
  for (const site::DashStream& stream : offered.video) {
    lines.push_back(formatLine(stream, "video", site::qualityName(stream.id), chosen(choice.video, stream)));
  }
  const auto addSounds = [&](const std::vector<site::DashStream>& streams, const std::string& name) {
    for (const site::DashStream& stream : streams) {
      lines.push_back(formatLine(stream, "audio", name, chosen(choice.audio, stream)));
    }
  };
  addSounds(offered.audio, "AAC");
  addSounds(offered.dolby, "Dolby");
  if (offered.hiRes) addSounds({*offered.hiRes}, "Hi-Res");
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
}

// --formats: asks the site for the first part's DASH streams and lists them.
int listFormats(const Options& options, const PartSource& source) {
  const std::optional<int> part = firstPart(options);
  if (source.kind != PartSource::Kind::site || !part) {
    std::fputs(kUsage.data(), stderr);
    return kExitUsage;
  }
  site::SiteResolver resolver(siteSettingsFor(source));
  const site::PartResolution resolution =
      resolver.resolvePart(options.editBoxes[static_cast<std::size_t>(EditBox::pageUrl)], *part);
  if (const auto* failure = std::get_if<site::PartFailure>(&resolution.outcome)) {
    std::fprintf(stderr, "pindlewick-cli: %s\n", failure->reason.c_str());
    return kExitFailed;
  }
  const site::ResolvedPart& resolved = std::get<site::ResolvedPart>(resolution.outcome);
  if (!resolved.offered || !resolved.dash) {
    // An old video: one progressive MP4, the only choice.
    std::printf("* video %d %s mp4 - - -\n", resolved.quality, site::qualityName(resolved.quality).c_str());
    return kExitDone;
  }
  printFormats(*resolved.offered, *resolved.dash);
  return kExitDone;
}

}  // namespace

int runCommandLine(const Invocation& invocation) {
  const std::vector<std::string>& arguments = invocation.arguments;
  if (isAccountCommand(arguments)) return runAccountCommand(arguments);
  if (arguments.size() == 1 && arguments[0] == "--help") {
    std::fputs(kUsage.data(), stdout);
    return kExitDone;
  }
  const std::optional<Options> options = parseArguments(arguments, invocation.splitByWindowsRuntime);
  if (!options) {
    std::fputs(kUsage.data(), stderr);
    return kExitUsage;
  }
  // A manifest that cannot be written is known before anything is fetched:
  // like a usage error, the command needs mending and nothing has happened.
  BatchOptions batch = options->batch;
  std::optional<Manifest> manifest;
  if (options->manifest) {
    manifest = Manifest::open(*options->manifest);
    if (!manifest) {
      std::fprintf(stderr, "pindlewick-cli: cannot open the manifest %s\n", options->manifest->c_str());
      return kExitUsage;
    }
    batch.partEnded = [&manifest](const PartReport& report) { manifest->write(report); };
    batch.fileDigests = true;
  }
  const ScopedProxyChoice proxy(options->proxy.value_or(ProxyChoice{}));
  PartSource source = partSourceFor(options->serviceBase, options->siteBase);
  source.streams = options->streams;
  source.preferences = options->preferences;
  source.videoOnly = options->videoOnly;
  if (options->cookie) {
    source.login = credentialsFromCookieOption(*options->cookie);
    if (!source.login) {
      std::fputs("pindlewick-cli: --cookie holds no cookie of the site\n", stderr);
      return kExitUsage;
    }
  }
  source = withKeptLogin(std::move(source));
  if (options->formats) return listFormats(*options, source);
  TerminalWindow window(*options, invocation.stderrIsTerminal);
  const BatchSummary summary = runBatch(window, source, batch);
  printSummary(summary);
  if (manifest && !manifest->whole()) {
    std::fprintf(stderr, "pindlewick-cli: the manifest %s could not be written in full\n",
                 options->manifest->c_str());
  }
  return summary.failed.empty() ? kExitDone : kExitFailed;
}

}  // namespace pindlewick
