#include "app/window_layout.h"

#include "text/codepage.h"

namespace pindlewick {
namespace {

constexpr bool shown(ControlContent content) { return controlIndex(content) < kControls.size(); }
static_assert(shown(EditBox::pageUrl) && shown(EditBox::firstPart) && shown(EditBox::lastPart) &&
                  shown(EditBox::folder) && shown(Label::status) && shown(Label::speed) && shown(Label::percent) &&
                  shown(std::monostate{}),
              "every edit box, every label and the bar has its control");

}  // namespace

std::string initialText(const ControlLayout& control, const WindowState::Snapshot& initial) {
  if (const auto* phrase = std::get_if<Phrase>(&control.content)) return std::string(phraseUtf8(*phrase));
  if (const auto* box = std::get_if<EditBox>(&control.content)) {
    return initial.editBoxes[static_cast<std::size_t>(*box)];
  }
  if (const auto* label = std::get_if<Label>(&control.content)) {
    return gbkToUtf8(initial.labels[static_cast<std::size_t>(*label)]);
  }
  return {};
}

}  // namespace pindlewick
