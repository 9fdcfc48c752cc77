// The download tests' fixture: a scratch folder with the file a download
// stores, short limits, and what a download did.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "download/download.h"
#include "download/sha256.h"
#include "tests/support/recording_listener.h"
#include "tests/support/test_servers.h"

namespace pindlewick::testing {

struct Outcome {
  int result;
  std::vector<ProgressReport> reports;
  std::vector<std::string> window;
  DownloadResult details;
};

inline std::string sha256Of(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.finishHex();
}

// The blocks as the reports show them, checking that every report adds one.
inline std::vector<std::int64_t> blockSizes(const Outcome& outcome, std::int64_t startTotal) {
  std::vector<std::int64_t> sizes;
  std::int64_t previous = startTotal;
  for (const ProgressReport& report : outcome.reports) {
    sizes.push_back(report.totalBytes - previous);
    previous = report.totalBytes;
  }
  return sizes;
}

inline void expectBlocksCover(const Outcome& outcome, std::int64_t startTotal, std::int64_t bodySize) {
  std::int64_t sum = 0;
  for (std::int64_t size : blockSizes(outcome, startTotal)) {
    EXPECT_GT(size, 0);
    EXPECT_LE(size, 10240);
    sum += size;
  }
  EXPECT_EQ(sum, bodySize);
  for (const ProgressReport& report : outcome.reports) {
    EXPECT_EQ(report.totalBytes - startTotal, report.receivedBytes);
    EXPECT_GT(report.elapsedMs, 0);
  }
}

class DownloadTest : public ::testing::Test {
 protected:
  // Our servers are on loopback; a proxy set for the machine must not catch them.
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY"}) {
      setEnvironmentVariable(name, nullptr);
    }
  }

  Outcome download(const std::string& url, const TargetFile& target) {
    RecordingListener listener;
    const DownloadResult result = downloadFile(Text(url), target, listener, settings);
    return {result.succeeded() ? 0 : -1, listener.reports, listener.messages, result};
  }
  Outcome download(const std::string& url, bool resume = false) { return download(url, {file, resume}); }

  TempDir folder;
  std::filesystem::path file = folder.path() / "part.mp4";
  std::filesystem::path part = folder.path() / "part.mp4.part";
  DownloadSettings settings{.connectLimit = std::chrono::seconds(5),
                            .stallLimit = std::chrono::milliseconds(300),
                            .headers = {},
                            .digest = true};
};

}  // namespace pindlewick::testing
