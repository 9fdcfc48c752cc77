// The login's QR code as the command line shows it.
#pragma once

#include <string>
#include <string_view>

#include "app/qr_code.h"

namespace pindlewick {

// code drawn with half blocks, two module rows per line, black on white in
// explicit colours with the quiet zone drawn too, so that it reads the same
// on dark and light terminal themes; then url on a line of its own. UTF-8,
// each line ending in "\n".
std::string terminalQr(const QrCode& code, std::string_view url);

}  // namespace pindlewick
