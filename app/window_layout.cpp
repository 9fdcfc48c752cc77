/*
 * Derives what the shared control table implies: each control's first text, the login button's
 * text, and the quality list, which it applies to a batch's PartSource. A compile-time check
 * rejects any content that has no control.
 */
#include "app/window_layout.h"

#include "site/stream_choice.h"
#include "text/codepage.h"

namespace pindlewick {
namespace {

// controlIndex returns kControls.size() when nothing matches, so anything below that size was
// found.
constexpr bool shown(ControlContent content) { return controlIndex(content) < kControls.size(); }
static_assert(shown(EditBox::pageUrl) && shown(EditBox::firstPart) && shown(EditBox::lastPart) &&
                  shown(EditBox::folder) && shown(Label::status) && shown(Label::speed) && shown(Label::percent) &&
                  shown(std::monostate{}) && shown(Choice::quality) && shown(Account::button) &&
                  shown(Account::line),
              "every edit box, every label, the bar, the choice and the account row has its control");

}  // namespace

// The content's alternative decides. Phrases and edit boxes are used as they are, labels are
// converted from GBK, and a choice shows its first item. The bar and the account line start empty.
std::string initialText(const ControlLayout& control, const WindowState::Snapshot& initial) {
  if (const auto* phrase = std::get_if<Phrase>(&control.content)) return std::string(phraseUtf8(*phrase));
  if (const auto* box = std::get_if<EditBox>(&control.content)) {
    return initial.editBoxes[static_cast<std::size_t>(*box)];
  }
  if (const auto* label = std::get_if<Label>(&control.content)) {
    return gbkToUtf8(initial.labels[static_cast<std::size_t>(*label)]);
  }
  if (std::holds_alternative<Choice>(control.content)) return qualityItems().front().text;
  if (control.content == ControlContent{Account::button}) return loginButtonText(false);
  return {};
}

std::string loginButtonText(bool offersLogout) {
  return std::string(phraseUtf8(offersLogout ? Phrase::logoutButton : Phrase::loginButton));
}

const std::vector<QualityItem>& qualityItems() {
  // Built once, on the first call, and shared by every later caller.
  static const std::vector<QualityItem> items = [] {
    std::vector<QualityItem> made = {{std::string(phraseUtf8(Phrase::highestQuality)), std::nullopt}};
    for (const int quality : {80, 64, 32, 16}) made.push_back({site::qualityName(quality), quality});
    return made;
  }();
  return items;
}

PartSource withQuality(PartSource source, std::size_t index) {
  // An index past the list gives no ceiling, the same as item 0: with five items, index 5 gives
  // nullopt.
  source.preferences.qualityCeiling = index < qualityItems().size() ? qualityItems()[index].ceiling : std::nullopt;
  return source;
}

}  // namespace pindlewick
