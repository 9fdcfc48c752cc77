#include "app/terminal_qr.h"

namespace pindlewick {
namespace {

// Black on white whatever the terminal's theme: drawn in its own colours, a
// dark-themed terminal would show the code inverted, which readers refuse.
constexpr std::string_view kBlackOnWhite = "\x1b[30;47m";
constexpr std::string_view kReset = "\x1b[0m";

// Whether the module at row, column of the code in its quiet zone is dark;
// everything beyond the code is light.
bool darkAt(const QrCode& code, int row, int column) {
  row -= kQrQuietZone;
  column -= kQrQuietZone;
  return row >= 0 && row < code.size && column >= 0 && column < code.size && code.dark(row, column);
}

// One character for two modules, the upper and the lower, in the foreground
// colour where dark.
std::string_view halfBlock(bool upper, bool lower) {
  if (upper && lower) return "\u2588";
  if (upper) return "\u2580";
  if (lower) return "\u2584";
  return " ";
}

// The text without control characters, so that what the site sends cannot
// steer the terminal.
std::string printable(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) kept += c;
  }
  return kept;
}

}  // namespace

std::string terminalQr(const QrCode& code, std::string_view url) {
  const int side = code.size + 2 * kQrQuietZone;
  std::string text;
  for (int row = 0; row < side; row += 2) {
    text += kBlackOnWhite;
    for (int column = 0; column < side; ++column) {
      text += halfBlock(darkAt(code, row, column), darkAt(code, row + 1, column));
    }
    text += kReset;
    text += '\n';
  }
  text += printable(url);
  text += '\n';
  return text;
}

}  // namespace pindlewick
