// The QR code from libqrencode.
#include "app/qr_code.h"

#include <qrencode.h>

#include <climits>
#include <memory>

namespace pindlewick {
namespace {

struct FreeQrCode {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

std::optional<QrCode> encodeQr(std::string_view text) {
  if (text.size() > INT_MAX) return std::nullopt;
  // Bytes as they are (8-bit mode), in the smallest version (0) that holds them.
  const std::unique_ptr<QRcode, FreeQrCode> encoded(QRcode_encodeData(
      static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0, QR_ECLEVEL_M));
  if (!encoded) return std::nullopt;
  QrCode code{encoded->width, {}};
  const std::size_t count = static_cast<std::size_t>(code.size) * static_cast<std::size_t>(code.size);
  code.modules.reserve(count);
  // The lowest bit of each byte is the module's colour; the others say what
  // part of the code it belongs to.
  for (std::size_t i = 0; i < count; ++i) code.modules.push_back((encoded->data[i] & 1) != 0);
  return code;
}

}  // namespace pindlewick
