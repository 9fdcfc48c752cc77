/*
 * Turns one video, a list of episodes or a bangumi season into one flat, numbered list of parts,
 * then answers everything else from that list: how many parts there are, which part has a given
 * number, the failure for a number past the end, each part's file name and a list's announcement
 * line. partsOfSeason builds one single-page ListEpisode per episode and hands them to
 * partsOfList, so seasons and lists are numbered the same way, by position. A video's parts keep
 * the site's page numbers instead. For that reason, counting and lookup go by part.number and
 * never by position in the vector.
 */
#include "site/batch_parts.h"

#include <algorithm>
#include <utility>

#include "site/file_name.h"
#include "text/phrases.h"

namespace pindlewick::site {

BatchParts partsOfVideo(const VideoInfo& video) {
  // Part numbers here are the site's page numbers rather than positions, which is why partNumbered
  // searches by number instead of indexing.
  BatchParts parts{ListKind::video, video.title, {}};
  for (const VideoPage& page : video.pages) {
    parts.parts.push_back({.number = page.page, .bvid = video.bvid, .cid = page.cid, .title = page.title});
  }
  return parts;
}

BatchParts partsOfList(ListKind kind, std::string title, const std::vector<ListEpisode>& episodes) {
  BatchParts parts{kind, std::move(title), {}};
  for (const ListEpisode& episode : episodes) {
    for (const VideoPage& page : episode.pages) {
      // Positions count across all episodes: episodes of 2 and 3 parts give numbers 1 to 5, and
      // the second episode's first part is 3.
      parts.parts.push_back({.number = static_cast<int>(parts.parts.size()) + 1,
                             .bvid = episode.bvid,
                             .cid = page.cid,
                             .title = page.title,
                             .episodeTitle = episode.title,
                             .ofSeveral = episode.pages.size() > 1,
                             .epId = episode.epId});
    }
  }
  return parts;
}

namespace {

bool isNumber(std::string_view text) {
  // An empty title is not a number, so it is never wrapped in the numbered phrase.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string episodeTitleOf(const BangumiEpisode& episode) {
  // A title "3" becomes the numbered phrase around 3; a title such as "SP" stays as it is.
  std::string title = isNumber(episode.title) ? std::string(phraseUtf8(Phrase::episodeNumbered)) + episode.title +
                                                    std::string(phraseUtf8(Phrase::episodeNumberedEnd))
                                              : episode.title;
  // The long title joins with a single space, or with none when the title is empty: an empty title
  // with the long title "Finale" gives "Finale".
  if (!episode.longTitle.empty()) title += (title.empty() ? "" : " ") + episode.longTitle;
  return title;
}

}  // namespace

BatchParts partsOfSeason(const BangumiSeason& season) {
  std::vector<ListEpisode> episodes;
  for (const BangumiEpisode& episode : season.episodes) {
    const std::string title = episodeTitleOf(episode);
    // Each episode gets exactly one page, page 1, whose title is the composed title, so ofSeveral
    // comes out false and fileNameOf names it by the episode title alone.
    episodes.push_back({episode.bvid, title, {{.page = 1, .cid = episode.cid, .title = title}}, episode.epId});
  }
  return partsOfList(ListKind::season, season.title, episodes);
}

int partCountOf(const BatchParts& parts) {
  int count = 0;
  // Takes the highest number rather than the size, so skipped page numbers still count up to the
  // last one; no parts gives 0.
  for (const BatchPart& part : parts.parts) count = std::max(count, part.number);
  return count;
}

const BatchPart* partNumbered(const BatchParts& parts, int number) {
  const auto part = std::find_if(parts.parts.begin(), parts.parts.end(),
                                 [&](const BatchPart& candidate) { return candidate.number == number; });
  // The pointer points into parts.parts and is valid only while that vector is unchanged; when
  // numbers repeat, the first match wins.
  return part == parts.parts.end() ? nullptr : &*part;
}

SiteFailure pastEndOf(const BatchParts& parts) {
  // The part count travels as the failure's number, so the message can say how many parts exist.
  return {parts.kind == ListKind::video ? Refusal::pastEnd : Refusal::pastEndOfList, partCountOf(parts)};
}

std::string fileNameOf(const BatchParts& parts, const BatchPart& part) {
  const int count = partCountOf(parts);
  if (parts.kind == ListKind::video) return partFileName(parts.title, part.title, part.number, count);
  // Joins the episode title and the part title with " - " only when the episode has several parts
  // and the part has a title of its own, e.g. "Ep 2 - Intro".
  const std::string title =
      part.ofSeveral && !part.title.empty() ? part.episodeTitle + " - " + part.title : part.episodeTitle;
  return partFileName(title, title, part.number, count);
}

std::optional<std::string> announcementOf(const BatchParts& parts) {
  // The initial value only keeps the variable set; every list kind assigns its own phrase, and a
  // video returns before it is used.
  Phrase opening = Phrase::collectionIs;
  switch (parts.kind) {
    case ListKind::video: return std::nullopt;
    case ListKind::collection: opening = Phrase::collectionIs; break;
    case ListKind::series: opening = Phrase::seriesIs; break;
    case ListKind::season: opening = Phrase::seasonIs; break;
  }
  return std::string(phraseUtf8(opening)) + parts.title + std::string(phraseUtf8(Phrase::listTitleEnd)) +
         std::to_string(partCountOf(parts)) + std::string(phraseUtf8(Phrase::listCountEnd));
}

}  // namespace pindlewick::site
