/*
 * Turns a SiteFailure into the user's text by its refusal, joining fixed phrases from the phrase
 * table and placing the numeric detail into the refusals that carry one. It also sorts refusals
 * into those that end a whole batch and all others.
 */
#include "site/reasons.h"

#include "text/phrases.h"

namespace pindlewick::site {
namespace {

// Copies a phrase into an owned string, so phrases and the detail can be joined with +.
std::string text(Phrase which) { return std::string(phraseUtf8(which)); }

}  // namespace

std::string reasonText(const SiteFailure& failure) {
  // detail is formatted for every refusal but used only by httpStatus, siteCode, severalPieces,
  // pastEnd and pastEndOfList; an HTTP 403, for instance, gives the status phrase followed by
  // "403".
  const std::string detail = std::to_string(failure.detail);
  switch (failure.refusal) {
    case Refusal::noAnswer: return text(Phrase::siteNoAnswer);
    case Refusal::httpStatus: return text(Phrase::siteHttpStatus) + detail;
    case Refusal::unreadable: return text(Phrase::siteUnreadable);
    case Refusal::siteCode: return text(Phrase::siteCode) + detail;
    case Refusal::badRequest: return text(Phrase::siteBadRequest);
    case Refusal::noPermission: return text(Phrase::siteNoPermission);
    case Refusal::noSuchVideo: return text(Phrase::siteNoSuchVideo);
    case Refusal::notLoggedIn: return text(Phrase::siteNotLoggedIn);
    case Refusal::tooFrequent: return text(Phrase::siteTooFrequent);
    case Refusal::notVisible: return text(Phrase::siteNotVisible);
    case Refusal::underReview: return text(Phrase::siteUnderReview);
    case Refusal::uploaderOnly: return text(Phrase::siteUploaderOnly);
    case Refusal::memberOnly: return text(Phrase::siteMemberOnly);
    case Refusal::regionLocked: return text(Phrase::siteRegionLocked);
    case Refusal::previewOnly: return text(Phrase::sitePreviewOnly);
    case Refusal::paidOnly: return text(Phrase::sitePaidOnly);
    case Refusal::riskControl: return text(Phrase::siteRiskControl);
    case Refusal::dashOnly: return text(Phrase::siteDashOnly);
    // These three refusals place the number between an opening and a closing phrase, so it sits
    // inside the sentence instead of at its end.
    case Refusal::severalPieces: return text(Phrase::siteSeveralPieces) + detail + text(Phrase::siteSeveralPiecesEnd);
    case Refusal::noStream: return text(Phrase::siteNoStream);
    case Refusal::noSignature: return text(Phrase::siteNoSignature);
    case Refusal::namesNoVideo: return text(Phrase::siteNamesNoVideo);
    case Refusal::pastEnd: return text(Phrase::sitePastEnd) + detail + text(Phrase::sitePastEndEnd);
    case Refusal::noSuchPart: return text(Phrase::siteNoSuchPart);
    case Refusal::pastEndOfList: return text(Phrase::siteListPastEnd) + detail + text(Phrase::siteListPastEndEnd);
  }
  // Reached only for a value outside the listed enumerators, which gives an empty text.
  return {};
}

bool endsBatch(const SiteFailure& failure) {
  switch (failure.refusal) {
    // Risk control, missing signature keys, an address naming no video, and running past the last
    // part or the end of a list return true; every other refusal, network and HTTP failures
    // included, returns false.
    case Refusal::riskControl:
    case Refusal::noSignature:
    case Refusal::namesNoVideo:
    case Refusal::pastEnd:
    case Refusal::pastEndOfList:
      return true;
    default:
      return false;
  }
}

}  // namespace pindlewick::site
