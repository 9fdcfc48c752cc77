// The answers of the site's bangumi (番剧) API read into plain values, or
// the failure they are. These answers put their payload under "result"
// where the video API has "data"; the code is checked first as there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "site/answers.h"
#include "site/wbi.h"

namespace pindlewick::site {

// One main episode of a season; texts in UTF-8.
struct BangumiEpisode {
  std::int64_t epId = 0;
  std::int64_t aid = 0;  // 0 when not given
  std::string bvid;      // "" when not given
  std::int64_t cid = 0;
  std::string title;      // often the episode's number: "3"
  std::string longTitle;  // the episode's own title, "" when it has none

  bool operator==(const BangumiEpisode&) const = default;
};

// A season: its title and main episodes in the site's order. Trailers and
// extras (the answer's section[]) are no episodes of it.
struct BangumiSeason {
  std::int64_t seasonId = 0;
  std::string title;
  std::vector<BangumiEpisode> episodes;  // empty for a season not yet shown
};

// /pgc/view/web/season?season_id= or ?ep_id=: result.title (else
// result.season_title) and result.episodes[], each with its id (or ep_id)
// and cid; the same season whichever of its episodes is asked by.
SiteAnswer<BangumiSeason> readSeason(const SiteReply& reply);

// /pgc/review/user?media_id=: the season the media names,
// result.media.season_id.
SiteAnswer<std::int64_t> readMediaSeason(const SiteReply& reply);

// /pgc/player/web/v2/playurl: the play object under result.video_info (or
// raw.data.video_info, or data.result.video_info, as the site has also
// wrapped it) read as readPlayStreams reads data. Refused: code -10403 whose
// message names 大会员 (memberOnly) or 地区 (regionLocked); play_check's
// play_detail PLAY_PREVIEW (previewOnly: a clip is never the episode, even
// when streams come with it); play_check's limit_play_reason PAY with no
// stream (paidOnly).
SiteAnswer<PlayStreams> readEpisodeStreams(const SiteReply& reply);

// The query of the unsigned /pgc/player/web/v2/playurl for one episode:
// every DASH stream at the best quality the sender may have.
QueryParameters episodeStreamParameters(std::int64_t epId);

}  // namespace pindlewick::site
