// The parts of a batch, which FIRST and LAST count over: one video's own
// parts, or those of a collection (合集), a series (视频列表) or a bangumi
// season (番剧), each episode's parts in turn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "site/answers.h"
#include "site/bangumi_answers.h"
#include "site/reasons.h"

namespace pindlewick::site {

enum class ListKind { video, collection, series, season };

// One part: which video and which of its parts, and the titles its file is
// named by.
struct BatchPart {
  int number = 0;  // from 1: a video's page number, a list's position
  std::string bvid;
  std::int64_t cid = 0;
  std::string title;           // the part's own title, as the site gave it
  std::string episodeTitle{};  // a list's: the episode's title; "" for a video's own part
  bool ofSeveral = false;      // a list's: the episode has several parts
  std::int64_t epId = 0;       // a season's: the episode, whose streams the bangumi API gives
};

struct BatchParts {
  ListKind kind = ListKind::video;
  std::string title;  // the video's, or the list's
  std::vector<BatchPart> parts;
};

// An episode of a list: a video and its parts, in order.
struct ListEpisode {
  std::string bvid;
  std::string title;
  std::vector<VideoPage> pages;
  std::int64_t epId = 0;  // a season's episode
};

BatchParts partsOfVideo(const VideoInfo& video);
// The parts of a list's episodes, numbered from 1 in order.
BatchParts partsOfList(ListKind kind, std::string title, const std::vector<ListEpisode>& episodes);
// A season's main episodes, one part each, titled "第3话 LONG_TITLE" (a
// title that is no number stands as it is; no long title, none added).
BatchParts partsOfSeason(const BangumiSeason& season);

// The highest part number.
int partCountOf(const BatchParts& parts);
const BatchPart* partNumbered(const BatchParts& parts, int number);

// What a part past the last says: the video's number of parts, or the list's.
SiteFailure pastEndOf(const BatchParts& parts);

// The part's file name (partFileName): a video's as ever; a list's by its
// position and the episode's title, with " - " and the part's title for an
// episode of several parts.
std::string fileNameOf(const BatchParts& parts, const BatchPart& part);

// The status line that says what the parts are, in UTF-8, for a list:
// "这是合集《TITLE》，共N集，按集下载。" and its twins; nothing for a video.
std::optional<std::string> announcementOf(const BatchParts& parts);

}  // namespace pindlewick::site
