// The QR login's dialog on Windows: the code, drawn crisp (whole pixels per
// module), and the state of the login under it. It shows what the window's
// AccountSession says. Closing it hides it at once and tells onClose; its
// owner lets it go on its next refresh, outside the dialog's own messages.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string_view>

#include "app/qr_code.h"
#include "app/win32/gdi_text.h"

namespace pindlewick {

class Win32QrDialog {
 public:
  Win32QrDialog(HWND owner, std::function<void()> onClose);
  ~Win32QrDialog();
  Win32QrDialog(const Win32QrDialog&) = delete;
  Win32QrDialog& operator=(const Win32QrDialog&) = delete;

  HWND handle() const { return window_; }

  // Draws code (none: a blank square until the first arrives) and line, in
  // UTF-8, under it; shows the dialog if it is hidden.
  void show(const std::optional<QrCode>& code, std::string_view line);

  // The dialog's messages (window_procedure.h).
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  int modulePixels() const;
  int codeSide() const;  // in pixels, the quiet zone included
  void place();
  void paint(HDC context) const;

  std::function<void()> onClose_;
  HWND window_ = nullptr;
  HWND line_ = nullptr;
  Font font_;
  std::optional<QrCode> code_;
};

}  // namespace pindlewick
