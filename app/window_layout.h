// The window as both platforms build it: its size, its sixteen controls with
// their places, fonts and first texts, and how often it shows what the
// workers wrote. The Qt window (Linux) and the Win32 window (Windows) read
// this table, so the two cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/part_resolver.h"
#include "app/window_port.h"
#include "app/window_state.h"
#include "text/phrases.h"

namespace pindlewick {

// Pixels at 96 DPI; Windows scales them for other DPIs.
struct Place {
  int left, top, width, height;
};

// The client area, on the screen.
inline constexpr Place kWindowPlace = {50, 50, 380, 250};

// Workers may write a progress row per 10 KB block; the window repaints it at
// most this often and always ends on the last value written.
inline constexpr int kRefreshMs = 50;

// Every control has a fixed place and size, so the texts get a fixed font
// sized in pixels too, not whatever a desktop prefers: the first of these
// present, so that what fits here fits everywhere. The last is the CJK font
// the Linux program depends on and Wine has.
inline constexpr std::array<std::string_view, 4> kFontFamilies = {"Microsoft YaHei UI", "Microsoft YaHei", "SimSun",
                                                                  "WenQuanYi Micro Hei"};
inline constexpr int kTextPixels = 12;
// The percentage and the speed share the 140 pixels beside the bar: a pixel
// smaller, "100.00%" and "999999.99KB/秒" both fit with a gap between them.
inline constexpr int kProgressRowTextPixels = 11;

enum class ControlKind { label, editBox, button, progressBar, choice };

// A list the user picks one item of; the window reads it when a batch starts.
enum class Choice { quality };

// The account row: the button that logs in ("登录") or out ("退出登录"), and
// the line that says who is logged in; the AccountSession says which.
enum class Account { button, line };

// What a control shows: a phrase of its own, the text of an edit box or of a
// label in the WindowState, the items of a choice, a part of the account
// row, or no text (the bar).
using ControlContent = std::variant<std::monostate, Phrase, EditBox, Label, Choice, Account>;

struct ControlLayout {
  Phrase name;  // the form's name, by which tests and traces find it
  ControlKind kind;
  ControlContent content;
  Place place;
  int fontPixels = kTextPixels;
};

// In the order the controls are made, which is also the order of the tab key.
inline constexpr std::array<ControlLayout, 16> kControls = {{
    {Phrase::urlLabelName, ControlKind::label, Phrase::urlLabel, {8, 8, 32, 24}},
    {Phrase::pageUrlBoxName, ControlKind::editBox, EditBox::pageUrl, {40, 8, 328, 20}},
    {Phrase::fromPartLabelName, ControlKind::label, Phrase::fromPartLabel, {8, 40, 24, 24}},
    {Phrase::firstPartBoxName, ControlKind::editBox, EditBox::firstPart, {40, 40, 40, 20}},
    {Phrase::toPartLabelName, ControlKind::label, Phrase::toPartLabel, {88, 40, 56, 24}},
    {Phrase::lastPartBoxName, ControlKind::editBox, EditBox::lastPart, {136, 40, 40, 20}},
    {Phrase::folderLabelName, ControlKind::label, Phrase::folderLabel, {8, 72, 64, 24}},
    {Phrase::folderBoxName, ControlKind::editBox, EditBox::folder, {72, 72, 296, 20}},
    {Phrase::startButtonName, ControlKind::button, Phrase::startButton, {0, 104, 376, 32}},
    {Phrase::statusLabelName, ControlKind::label, Label::status, {8, 144, 360, 24}},
    {Phrase::progressBarName, ControlKind::progressBar, std::monostate{}, {0, 168, 240, 24}},
    // Both reach into the free space on their right: the percentage up to
    // the speed, the speed up to the window's edge.
    {Phrase::percentLabelName, ControlKind::label, Label::percent, {240, 168, 48, 24}, kProgressRowTextPixels},
    {Phrase::speedLabelName, ControlKind::label, Label::speed, {288, 168, 92, 24}, kProgressRowTextPixels},
    // The row under the progress row: who is logged in, and the highest
    // quality the batch takes.
    {Phrase::loginButtonName, ControlKind::button, Account::button, {8, 200, 72, 24}},
    {Phrase::accountLabelName, ControlKind::label, Account::line, {88, 200, 184, 24}},
    {Phrase::qualityChoiceName, ControlKind::choice, Choice::quality, {280, 200, 96, 24}},
}};

// The index in kControls of the control that shows content.
constexpr std::size_t controlIndex(ControlContent content) {
  std::size_t index = 0;
  while (index < kControls.size() && kControls[index].content != content) ++index;
  return index;
}
inline constexpr std::size_t kProgressBarIndex = controlIndex(std::monostate{});
inline constexpr std::size_t kQualityChoiceIndex = controlIndex(Choice::quality);
inline constexpr std::size_t kLoginButtonIndex = controlIndex(Account::button);
inline constexpr std::size_t kAccountLineIndex = controlIndex(Account::line);

// The QR dialog draws each module of the code as a square of this many
// pixels (at 96 DPI; a whole multiple of it at others), so that no module is
// smeared over a pixel it shares with its neighbour.
inline constexpr int kQrModulePixels = 5;

// The login button's text, UTF-8: "退出登录" when it logs out, else "登录".
std::string loginButtonText(bool offersLogout);

// What control shows at first, in UTF-8, given the window's first state.
std::string initialText(const ControlLayout& control, const WindowState::Snapshot& initial);

// The quality choice: "最高画质" (no ceiling, the first and chosen at start),
// then 1080P, 720P, 480P and 360P, each the highest quality a batch takes.
struct QualityItem {
  std::string text;  // UTF-8
  std::optional<int> ceiling;
};
const std::vector<QualityItem>& qualityItems();

// The source a batch started with the quality item at index uses: its
// ceiling in the source's preferences (an index past the list: none).
PartSource withQuality(PartSource source, std::size_t index);

}  // namespace pindlewick
