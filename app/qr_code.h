// The login's QR code as a plain value any front end can draw: the matrix of
// modules the QR-encoding library makes, without the quiet zone, which is
// the drawer's to add.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace pindlewick {

// Light modules every drawing puts around the code on each side: readers
// look for the code's edge there.
inline constexpr int kQrQuietZone = 4;

struct QrCode {
  int size = 0;  // modules per side
  // size * size modules, row by row from the top, each true when dark.
  std::vector<bool> modules;

  bool dark(int row, int column) const { return modules[static_cast<std::size_t>(row * size + column)]; }
  bool operator==(const QrCode&) const = default;
};

// text's bytes as the smallest QR code (error correction level M, which
// a phone reads off a screen); nullopt when no version holds that much.
std::optional<QrCode> encodeQr(std::string_view text);

}  // namespace pindlewick
