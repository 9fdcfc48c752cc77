/*
 * Makes the QR login dialog, a popup owned by the main window that shows a code and a line of text
 * under it. The constructor registers the class once, creates the window and its static line,
 * routes the window's messages to handleMessage, sizes the window to an empty square, then centres
 * it over its owner. show() resizes and repaints only when the code changes, and paint() fills
 * whole-pixel squares. Closing only hides the dialog. WM_NCDESTROY clears window_, so the
 * destructor destroys the window only while it still exists.
 */
#include "app/win32/qr_dialog.h"

// after windows.h
#include <commctrl.h>

#include <system_error>
#include <utility>

#include "app/win32/window_procedure.h"
#include "app/window_layout.h"
#include "text/phrases.h"

namespace pindlewick {
namespace {

constexpr wchar_t kClassName[] = L"PindlewickQrDialog";
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExtendedStyle = WS_EX_DLGMODALFRAME;
constexpr int kMargin = 8;            // layout pixels around the code and the line
constexpr int kLineHeight = 36;       // two lines of the layout's text
constexpr int kModulesBeforeACode = 33;  // the blank square's side, in modules

ATOM registerDialogClass() {
  WNDCLASSEXW dialogClass{};
  dialogClass.cbSize = sizeof(dialogClass);
  dialogClass.lpfnWndProc = ::DefWindowProcW;  // replaced per window once it knows its object
  dialogClass.hInstance = ::GetModuleHandleW(nullptr);
  dialogClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  dialogClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  dialogClass.lpszClassName = kClassName;
  return ::RegisterClassExW(&dialogClass);
}

}  // namespace

Win32QrDialog::Win32QrDialog(HWND owner, std::function<void()> onClose) : onClose_(std::move(onClose)) {
  // A function-local static, so the class is registered on the first construction only and every
  // later dialog reuses the same atom.
  static const ATOM dialogClass = registerDialogClass();
  window_ = ::CreateWindowExW(kExtendedStyle, MAKEINTATOM(dialogClass),
                              wideFromUtf8(phraseUtf8(Phrase::qrDialogTitle)).c_str(), kStyle, CW_USEDEFAULT,
                              CW_USEDEFAULT, 0, 0, owner, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  // Thrown before anything is attached, so no message has reached this object.
  if (window_ == nullptr) throw std::system_error(static_cast<int>(::GetLastError()), std::system_category());
  // Messages sent during creation, such as WM_CREATE, went to DefWindowProcW; from here on
  // ownerProcedure forwards them to handleMessage.
  attachToOwner(window_, this);
  line_ = ::CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 0, 0, 0, window_,
                            nullptr, ::GetModuleHandleW(nullptr), nullptr);
  // Sizes the window before it is centred, so the centring below uses the final outer size.
  place();
  // Over the middle of the window it belongs to.
  RECT ownerPlace;
  RECT own;
  ::GetWindowRect(owner, &ownerPlace);
  ::GetWindowRect(window_, &own);
  ::SetWindowPos(window_, nullptr, (ownerPlace.left + ownerPlace.right - (own.right - own.left)) / 2,
                 (ownerPlace.top + ownerPlace.bottom - (own.bottom - own.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Win32QrDialog::~Win32QrDialog() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

void Win32QrDialog::show(const std::optional<QrCode>& code, std::string_view line) {
  // Only a different code resizes and repaints, which needs QrCode equality; the text line is
  // updated on every call.
  if (code != code_) {
    code_ = code;
    place();
    ::InvalidateRect(window_, nullptr, TRUE);
  }
  const std::wstring text = wideFromUtf8(line);
  ::SetWindowTextW(line_, text.c_str());
  if (!::IsWindowVisible(window_)) ::ShowWindow(window_, SW_SHOW);
}

int Win32QrDialog::modulePixels() const { return scaled(kQrModulePixels, ::GetDpiForWindow(window_)); }

int Win32QrDialog::codeSide() const {
  // With no code yet, the blank square uses kModulesBeforeACode modules, so the dialog is already
  // about the right size before the first code arrives.
  return ((code_ ? code_->size : kModulesBeforeACode) + 2 * kQrQuietZone) * modulePixels();
}

// Sizes the dialog to the code and puts the line under it.
void Win32QrDialog::place() {
  const UINT dpi = ::GetDpiForWindow(window_);
  const int margin = scaled(kMargin, dpi);
  const int side = codeSide();
  const int lineHeight = scaled(kLineHeight, dpi);
  // The client area is a margin on each side horizontally and, vertically, margin, code, margin,
  // line, margin: a side of 200 at 96 DPI gives 216 by 260.
  RECT outer{0, 0, side + 2 * margin, margin + side + margin + lineHeight + margin};
  ::AdjustWindowRectExForDpi(&outer, kStyle, FALSE, kExtendedStyle, dpi);
  ::SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(line_, nullptr, margin, margin + side + margin, side, lineHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  // The line's font is remade at the current DPI on every call, including after WM_DPICHANGED.
  font_.reset(createFont(kTextPixels, dpi));
  ::SendMessageW(line_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
}

// The code with its quiet zone, black on white, each module a square of
// whole pixels.
void Win32QrDialog::paint(HDC context) const {
  const int margin = scaled(kMargin, ::GetDpiForWindow(window_));
  const int module = modulePixels();
  // The white square includes the quiet zone and is painted even with no code, which gives the
  // blank square.
  const RECT square{margin, margin, margin + codeSide(), margin + codeSide()};
  ::FillRect(context, &square, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  if (!code_) return;
  // Skips the quiet zone. Module (row, column) fills [origin + column*module, origin +
  // (column+1)*module), so neighbouring modules share no pixel.
  const int origin = margin + kQrQuietZone * module;
  for (int row = 0; row < code_->size; ++row) {
    for (int column = 0; column < code_->size; ++column) {
      if (!code_->dark(row, column)) continue;
      const RECT dark{origin + column * module, origin + row * module, origin + (column + 1) * module,
                      origin + (row + 1) * module};
      ::FillRect(context, &dark, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
  }
}

LRESULT Win32QrDialog::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT painting;
      HDC context = ::BeginPaint(window_, &painting);
      paint(context);
      ::EndPaint(window_, &painting);
      return 0;
    }
    case WM_PRINTCLIENT:  // a picture of the dialog: the same drawing
      paint(reinterpret_cast<HDC>(wParam));
      return 0;
    // Keeps the top-left corner (place uses SWP_NOMOVE) and ignores the rectangle the message
    // suggests.
    case WM_DPICHANGED:
      place();
      return 0;
    // Returning 0 keeps DefWindowProcW from destroying the window, so the object and its handle
    // stay valid while onClose_ runs.
    case WM_CLOSE:
      ::ShowWindow(window_, SW_HIDE);
      onClose_();
      return 0;
    // Clearing GWLP_USERDATA sends any later message to DefWindowProcW, and the null window_ keeps
    // the destructor from destroying the window a second time.
    case WM_NCDESTROY: {
      // Destroyed with the window it belongs to: nothing is left to destroy.
      const HWND gone = window_;
      ::SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
      window_ = nullptr;
      // Uses the saved handle, since window_ is already null.
      return ::DefWindowProcW(gone, message, wParam, lParam);
    }
    default:
      return ::DefWindowProcW(window_, message, wParam, lParam);
  }
}

}  // namespace pindlewick
