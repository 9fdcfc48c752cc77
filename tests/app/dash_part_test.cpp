// A part offered as separate video and audio streams: both are downloaded
// into files of their own beside the part's, merged into the part's file,
// and removed only once the merge is whole; a dead stream gives way to the
// next, a cut or unmergeable one keeps what was fetched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/pipeline.h"
#include "download/sha256.h"
#include "tests/app/fixed_links.h"
#include "tests/support/media_samples.h"
#include "tests/support/recording_window.h"
#include "tests/support/test_servers.h"

namespace pindlewick {
namespace {

namespace fs = std::filesystem;
using testing::FixedLinks;
using testing::linuxPath;
using testing::NginxServer;
using testing::readFile;
using testing::ScriptedServer;
using testing::TempDir;
using testing::writeFile;
using Strings = std::vector<std::string>;

// Streams in the site's layout, made by ffmpeg once for the suite, in a
// folder nginx serves: an H.264 video, an AAC audio, each also marked
// encrypted (its sample entry renamed encv, enca) and a file of no boxes.
class Media {
 public:
  // Copies the suite's H.264 and AAC samples into the folder, then derives the two encrypted files
  // from them by renaming their sample entries. It also writes noise.mp4 as 5000 'x' bytes, which
  // have no MP4 box structure, so the merge test can feed the merger a stream it cannot read.
  Media() {
    fs::copy_file(testing::mediaSample("h264"), path("video.mp4"));
    fs::copy_file(testing::mediaSample("aac"), path("audio.mp4"));
    testing::withSampleEntry(path("video.mp4"), "encv", path("encrypted.mp4"));
    testing::withSampleEntry(path("audio.mp4"), "enca", path("encrypted-audio.mp4"));
    writeFile(path("noise.mp4"), std::string(5000, 'x'));
  }
  // path joins a name to the shared folder. bytes reads the whole file, which the tests use both
  // for stream sizes and for comparing stored bytes.
  fs::path path(const std::string& name) const { return folder_.path() / name; }
  std::string bytes(const std::string& name) const { return readFile(path(name)); }

 private:
  TempDir folder_;
};

// A function-local static, so the folder is built once per test process and every test reads the
// same files; no test may change them. The fixture's nginx member also reaches it through its
// initialiser, so the first fixture constructed pays for the copies.
const Media& media() {
  static const Media made;
  return made;
}

// The packets ffprobe counts in each stream of a file, video first.
Strings packetCounts(const fs::path& file) {
  // Appends ".counts" to a copy of the path, so ffprobe's output lands beside the probed file. For
  // a file in scratch this adds a file that filesInFolder would list, so tests list the folder
  // before counting or remove the file afterwards.
  const fs::path counts = fs::path(file) += ".counts";
  EXPECT_TRUE(testing::runCommand({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                   "stream=codec_type,nb_read_packets", "-of", "csv=p=0", linuxPath(file), "-o",
                                   linuxPath(counts)}));
  Strings lines;
  std::string text = readFile(counts);
  // Cuts the text at each newline and erases the line together with its newline. Empty lines (end
  // == 0) are dropped, and a last line without a newline is never taken. For example
  // "video,120\naudio,94\n" gives {"video,120", "audio,94"}.
  for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
    if (end > 0) lines.push_back(text.substr(0, end));
  }
  return lines;
}

// The fields are filled in the order links, size, quality, name. Audio streams keep quality 0 and
// no name. Dead streams are given size 0, since no file stands behind their links.
MediaStream stream(Strings links, std::int64_t size, int quality = 0, std::string name = "") {
  MediaStream made{{}, size, quality, std::move(name)};
  for (const std::string& link : links) made.links.push_back(Text(link));
  return made;
}

// Keeps only the events that begin with prefix and strips it, so an event "X done" with prefix "X
// " yields "done".
Strings eventsStarting(const Strings& events, const std::string& prefix) {
  Strings found;
  for (const std::string& event : events) {
    if (event.starts_with(prefix)) found.push_back(event.substr(prefix.size()));
  }
  return found;
}

class DashPart : public ::testing::Test {
 protected:
  // Clears every proxy variable so the requests to the local servers go out directly.
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      testing::setEnvironmentVariable(name, nullptr);
    }
    media();
  }

  // The resolver hands out the same links for any part, and the part's file is always part.mp4.
  // The window is replaced on each call, so its events come from this run alone. Scratch is kept
  // between calls, which is what lets a later call resume or find a finished file.
  PartResult fetch(DashStreams streams, FileHandling handling = {}) {
    PartLinks links;
    links.fileName = "part.mp4";
    links.dash = std::move(streams);
    FixedLinks resolver(links);
    window = testing::RecordingWindow();
    window.editBoxes = {"https://www.example.com/video/BV1xx", "1", "1", scratch.path().string() + "/"};
    return processPart(window, resolver, window.editBoxes[0], 1, handling);
  }
  // A single-link stream on the nginx folder, sized from the sample's real bytes so the declared
  // size matches what nginx sends.
  MediaStream served(const std::string& name, int quality = 0, std::string qualityName = "") const {
    return stream({nginx.url("/" + name)}, static_cast<std::int64_t>(media().bytes(name).size()), quality,
                  std::move(qualityName));
  }
  Strings statusLines() const { return eventsStarting(window.events, "标签5 "); }
  Strings messages() const { return eventsStarting(window.events, "信息： "); }
  // Sorted, so the comparisons do not depend on the order in which the directory lists its
  // entries.
  Strings filesInFolder() const {
    Strings names;
    for (const auto& entry : fs::directory_iterator(scratch.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir scratch;
  // Serves the shared media folder; the scratch folder it writes into is separate per fixture.
  NginxServer nginx{media().path("video.mp4").parent_path()};
  testing::RecordingWindow window;
};

// With digest on, the result's size and SHA-256 must match the merged file as stored. The merged
// file must hold the video's packet counts followed by the audio's, as ffprobe reports them.
TEST_F(DashPart, DownloadsBothStreamsAndMergesThemIntoThePartsFile) {
  const PartResult result =
      fetch({{served("video.mp4", 80, "1080P")}, {served("audio.mp4")}}, {.digest = true});

  ASSERT_EQ(result.outcome, PartOutcome::downloaded) << ::testing::PrintToString(window.events);
  EXPECT_EQ(filesInFolder(), Strings{"part.mp4"});
  const fs::path merged = scratch.path() / "part.mp4";
  Strings inputs = packetCounts(media().path("video.mp4"));
  const Strings audio = packetCounts(media().path("audio.mp4"));
  inputs.insert(inputs.end(), audio.begin(), audio.end());
  EXPECT_EQ(packetCounts(merged), inputs);
  // Removes the counts file that ffprobe left in scratch beside the merged part.
  fs::remove(fs::path(merged) += ".counts");
  EXPECT_EQ(statusLines(), (Strings{"开始解析1P。", "解析1P完成（1080P），正在下载。", "正在合并1P。"}));
  EXPECT_TRUE(messages().empty());

  const std::string stored = readFile(merged);
  Sha256 digest;
  digest.update(stored);
  EXPECT_EQ(result.bytes, static_cast<std::int64_t>(stored.size()));
  EXPECT_EQ(result.sha256, digest.finishHex());
  EXPECT_EQ(result.quality, 80);

  // These are the progress percentages. None may pass 100, and exactly two of them may reach it,
  // written in either of the two formats.
  Strings percentages = eventsStarting(window.events, "标签7 ");
  ASSERT_FALSE(percentages.empty());
  for (const std::string& shown : percentages) EXPECT_LE(std::stod(shown), 100.0) << shown;
  EXPECT_EQ(std::count(percentages.begin(), percentages.end(), "100%") +
                std::count(percentages.begin(), percentages.end(), "100.00%"),
            2)
      << "the download and the merge each reach the whole";
}

TEST_F(DashPart, ADeadVideoStreamGivesWayToTheNextAndTheStatusLineNamesTheQualityObtained) {
  // Both links are missing on the server, so this candidate fails entirely and the 720P stream
  // after it is used; the reported quality is then 64.
  const MediaStream dead = stream({nginx.url("/gone1.m4s"), nginx.url("/gone2.m4s")}, 0, 80, "1080P");
  const PartResult result = fetch({{dead, served("video.mp4", 64, "720P")}, {served("audio.mp4")}});

  EXPECT_EQ(result.outcome, PartOutcome::downloaded) << ::testing::PrintToString(window.events);
  EXPECT_EQ(result.quality, 64);
  EXPECT_EQ(statusLines(), (Strings{"开始解析1P。", "解析1P完成（720P），正在下载。", "正在合并1P。"}));
  EXPECT_TRUE(messages().empty()) << "a stream that gave way is no failure of the part";
  EXPECT_EQ(filesInFolder(), Strings{"part.mp4"});
}

// In the video case a live stream stands fourth, behind three dead ones, and the part is still
// expected to fail, so that fourth candidate is never reached. In the audio case the single audio
// candidate is dead.
TEST_F(DashPart, WithNoStreamLeftThePartFailsAndNothingIsMerged) {
  const MediaStream dead = stream({nginx.url("/gone.m4s")}, 0, 80, "1080P");
  const struct {
    const char* what;
    DashStreams streams;
  } cases[] = {
      {"video", {{dead, dead, dead, served("video.mp4", 64, "720P")}, {served("audio.mp4")}}},
      {"audio", {{served("video.mp4", 80, "1080P")}, {stream({nginx.url("/gone.m4s")}, 0)}}},
  };
  // Both cases share one scratch folder; neither may leave part.mp4 behind.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const PartResult result = fetch(test.streams);
    EXPECT_EQ(result.outcome, PartOutcome::downloadFailed);
    EXPECT_EQ(messages(), Strings{"不能打开该URL!"});
    EXPECT_FALSE(fs::exists(scratch.path() / "part.mp4"));
  }
}

// An empty audio list means no merge partner, so the stored file must carry exactly the video's
// packets.
TEST_F(DashPart, ASilentVideoIsStoredAlone) {
  const PartResult result = fetch({{served("video.mp4", 80, "1080P")}, {}});

  EXPECT_EQ(result.outcome, PartOutcome::downloaded) << ::testing::PrintToString(window.events);
  EXPECT_EQ(filesInFolder(), Strings{"part.mp4"});
  EXPECT_EQ(packetCounts(scratch.path() / "part.mp4"), packetCounts(media().path("video.mp4")));
}

TEST_F(DashPart, ACutStreamKeepsWhatWasFetchedAndARunThatContinuesFinishes) {
  ScriptedServer server;
  const std::string audio = media().bytes("audio.mp4");
  const std::string length = std::to_string(audio.size());
  // The first response promises the whole length with an ETag but sends only 2000 bytes before
  // closing, so the run fails with a read error and no part file. fileStarted still reports that
  // bytes were kept.
  server.script("/audio.m4s", "HTTP/1.1 200 OK\r\nContent-Length: " + length +
                                  "\r\nETag: \"a1\"\r\nConnection: close\r\n\r\n" + audio.substr(0, 2000));
  const DashStreams streams{{served("video.mp4", 80, "1080P")},
                            {stream({server.url("/audio.m4s")}, static_cast<std::int64_t>(audio.size()))}};

  const PartResult cut = fetch(streams);
  EXPECT_EQ(cut.outcome, PartOutcome::downloadFailed);
  EXPECT_EQ(messages(), Strings{"读文件出错!"});
  EXPECT_FALSE(fs::exists(scratch.path() / "part.mp4"));
  EXPECT_TRUE(cut.fileStarted);

  // The second response is a 206 for the rest. For a 10000-byte audio that is "bytes
  // 2000-9999/10000" with Content-Length 8000. The resumed run must ask for exactly that range.
  server.script("/audio.m4s", "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 2000-" +
                                  std::to_string(audio.size() - 1) + "/" + length + "\r\nContent-Length: " +
                                  std::to_string(audio.size() - 2000) + "\r\nConnection: close\r\n\r\n" +
                                  audio.substr(2000));
  const PartResult continued = fetch(streams, {.resume = true});
  EXPECT_EQ(continued.outcome, PartOutcome::downloaded) << ::testing::PrintToString(window.events);
  EXPECT_EQ(filesInFolder(), Strings{"part.mp4"});
  EXPECT_NE(server.requests().back().find("bytes=2000-\r\n"), std::string::npos) << server.requests().back();

  // A third run finds part.mp4 already there and reports it complete, with its size on disk.
  const PartResult again = fetch(streams, {.resume = true});
  EXPECT_EQ(again.outcome, PartOutcome::alreadyComplete) << "a merged file is whole by its name";
  EXPECT_EQ(again.bytes, static_cast<std::int64_t>(fs::file_size(scratch.path() / "part.mp4")));
}

TEST_F(DashPart, AnEncryptedStreamIsAPartFailureWithoutAMessage) {
  // Only part.mp4.video is left, and no merge status appears, so the encrypted video is detected
  // before the audio download begins.
  const PartResult result = fetch({{served("encrypted.mp4", 80, "1080P")}, {served("audio.mp4")}});

  EXPECT_EQ(result.outcome, PartOutcome::downloadFailed);
  EXPECT_EQ(statusLines().back(), "1P解析失败：视频流已加密，无法保存。");
  EXPECT_TRUE(messages().empty());
  // Known from the video's header, before the audio is fetched or a merge begins.
  EXPECT_EQ(filesInFolder(), Strings{"part.mp4.video"});
  const Strings lines = statusLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "正在合并1P。"), 0);

  // An encrypted audio is known at the merge.
  fs::remove(scratch.path() / "part.mp4.video");
  // With the video's side file removed, an encrypted audio is only found at the merge, and still
  // no part file is written.
  const PartResult audio = fetch({{served("video.mp4", 80, "1080P")}, {served("encrypted-audio.mp4")}});
  EXPECT_EQ(audio.outcome, PartOutcome::downloadFailed);
  EXPECT_EQ(statusLines().back(), "1P解析失败：视频流已加密，无法保存。");
  EXPECT_FALSE(fs::exists(scratch.path() / "part.mp4"));
}

TEST_F(DashPart, AFailedMergeIsShownAndKeepsTheStreamsForTheNextRun) {
  // The unreadable video makes the merge fail. Both side files stay, and the video's file keeps
  // the fetched bytes unchanged for a later run.
  const PartResult result = fetch({{served("noise.mp4", 80, "1080P")}, {served("audio.mp4")}});

  EXPECT_EQ(result.outcome, PartOutcome::downloadFailed);
  EXPECT_EQ(messages(), Strings{"合并视频和音频出错!"});
  EXPECT_EQ(filesInFolder(), (Strings{"part.mp4.audio", "part.mp4.video"}));
  EXPECT_EQ(readFile(scratch.path() / "part.mp4.video"), media().bytes("noise.mp4"));
}

TEST_F(DashPart, AProgressivePartNamesItsQualityWhenTheResolverKnowsIt) {
  for (const auto& [qualityName, line] : {std::pair{"720P", "解析1P完成（720P），正在下载。"},
                                          std::pair{"", "解析1P完成，正在下载。"}}) {
    // A progressive part: the link stands first and there are no DASH streams. The quality name is
    // set afterwards so one loop can check a status line with a name and one without.
    PartLinks links{Text(nginx.url("/video.mp4")), {}, "part.mp4", false, {}};
    links.qualityName = qualityName;
    FixedLinks resolver(links);
    window = testing::RecordingWindow();
    window.editBoxes = {"https://www.example.com/video/BV1xx", "1", "1", scratch.path().string() + "/"};
    EXPECT_TRUE(processPart(window, resolver, window.editBoxes[0], 1).succeeded());
    EXPECT_EQ(statusLines(), (Strings{"开始解析1P。", line}));
  }
}

}  // namespace
}  // namespace pindlewick
