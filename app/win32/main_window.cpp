#include "app/win32/main_window.h"

// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>
#include <system_error>
#include <thread>

#include "app/account.h"
#include "app/pipeline.h"
#include "app/win32/gdi_text.h"
#include "app/win32/qr_dialog.h"
#include "app/win32/window_procedure.h"
#include "text/codepage.h"
#include "text/phrases.h"

namespace pindlewick {
namespace {

constexpr wchar_t kClassName[] = L"PindlewickWindow";
constexpr int kIconResource = 1;  // the .rc file's icon, absent from test programs

constexpr UINT_PTR kRefreshTimer = 1;
// Posted by a message box's thread once the user has answered the box; the
// LPARAM is the message's id in the WindowState.
constexpr UINT kMessageAnswered = WM_APP + 1;

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The controls' IDs follow the layout's order.
constexpr int kFirstControlId = 101;
int controlIdAt(std::size_t index) { return kFirstControlId + static_cast<int>(index); }
const ControlLayout* controlWithId(int id) {
  const int index = id - kFirstControlId;
  return index >= 0 && index < static_cast<int>(kControls.size()) ? &kControls[static_cast<std::size_t>(index)]
                                                                  : nullptr;
}

struct ControlClass {
  const wchar_t* name;
  DWORD style;
  DWORD extendedStyle;
};

ControlClass controlClass(ControlKind kind) {
  switch (kind) {
    case ControlKind::label: return {WC_STATICW, SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0};
    case ControlKind::editBox: return {WC_EDITW, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::button: return {WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ControlKind::progressBar: return {PROGRESS_CLASSW, 0, 0};
    case ControlKind::choice: return {WC_COMBOBOXW, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0};
  }
  return {};
}

// Code page 936 texts cross into the window here and nowhere else.
std::wstring wideFromGbk(TextView gbk) { return wideFromUtf8(gbkToUtf8(gbk)); }

std::wstring windowText(HWND control) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

ATOM registerWindowClass() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = ::DefWindowProcW;  // replaced per window once it knows its object
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  windowClass.hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0,
                                                      LR_DEFAULTSIZE | LR_SHARED));
  windowClass.hIconSm = static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                   ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  return ::RegisterClassExW(&windowClass);
}

}  // namespace

int controlId(std::string_view name) {
  const auto found = std::find_if(kControls.begin(), kControls.end(),
                                  [name](const ControlLayout& control) { return phraseUtf8(control.name) == name; });
  return found != kControls.end() ? controlIdAt(static_cast<std::size_t>(found - kControls.begin())) : 0;
}

Win32Window::Win32Window(std::shared_ptr<WindowState> state, PartSource source)
    : Win32Window(state, source, accountSettingsFor(source)) {}

Win32Window::Win32Window(std::shared_ptr<WindowState> state, PartSource source, AccountSession::Settings account)
    : state_(std::move(state)), source_(std::move(source)), account_(std::move(account)) {
  static const ATOM windowClass = registerWindowClass();
  window_ = ::CreateWindowExW(0, MAKEINTATOM(windowClass), L"Pindlewick", kWindowStyle, kWindowPlace.left,
                              kWindowPlace.top, 0, 0, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (window_ == nullptr) throw std::system_error(static_cast<int>(::GetLastError()), std::system_category());
  attachToOwner(window_, this);

  const WindowState::Snapshot initial = state_->snapshot();
  for (std::size_t index = 0; index < kControls.size(); ++index) {
    const ControlClass made = controlClass(kControls[index].kind);
    // A long account name is cut short with "…".
    const DWORD ellipsis = kControls[index].content == ControlContent{Account::line} ? SS_ENDELLIPSIS : 0;
    addControl(controlIdAt(index), made.name, initialText(kControls[index], initial), made.style | ellipsis,
               made.extendedStyle);
  }
  ::SendDlgItemMessageW(window_, controlIdAt(kProgressBarIndex), PBM_SETRANGE32, 0, 100);
  for (const QualityItem& item : qualityItems()) {
    ::SendDlgItemMessageW(window_, controlIdAt(kQualityChoiceIndex), CB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(wideFromUtf8(item.text).c_str()));
  }
  ::SendDlgItemMessageW(window_, controlIdAt(kQualityChoiceIndex), CB_SETCURSEL, 0, 0);

  placeControls(::GetDpiForWindow(window_));
  account_.checkKeptLogin();
  showAccount();
  ::SetTimer(window_, kRefreshTimer, static_cast<UINT>(kRefreshMs), nullptr);
}

Win32Window::~Win32Window() {
  if (window_ != nullptr) ::DestroyWindow(window_);
}

void Win32Window::addControl(int id, const wchar_t* className, std::string_view utf8Text, DWORD style,
                             DWORD extendedStyle) {
  ::CreateWindowExW(extendedStyle, className, wideFromUtf8(utf8Text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0,
                    0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                    ::GetModuleHandleW(nullptr), nullptr);
}

// Sizes the window and places and sizes its controls and fonts for dpi: at
// start, and whenever the window moves to a screen of another DPI.
void Win32Window::placeControls(UINT dpi) {
  RECT outer{0, 0, scaled(kWindowPlace.width, dpi), scaled(kWindowPlace.height, dpi)};
  ::AdjustWindowRectExForDpi(&outer, kWindowStyle, FALSE, 0, dpi);
  ::SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  std::map<int, Font> fonts;  // by size in pixels
  for (std::size_t index = 0; index < kControls.size(); ++index) {
    const ControlLayout& control = kControls[index];
    auto font = fonts.find(control.fontPixels);
    if (font == fonts.end()) font = fonts.emplace(control.fontPixels, createFont(control.fontPixels, dpi)).first;
    HWND made = ::GetDlgItem(window_, controlIdAt(index));
    const Place& place = control.place;
    // A drop-down list's height is that of its field and its open list together.
    const int rows = control.kind == ControlKind::choice ? static_cast<int>(qualityItems().size()) + 1 : 1;
    ::SetWindowPos(made, nullptr, scaled(place.left, dpi), scaled(place.top, dpi), scaled(place.width, dpi),
                   scaled(place.height * rows, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(font->second.get()), TRUE);
  }
  // The controls no longer use the fonts these replace.
  fonts_ = std::move(fonts);
}

LRESULT Win32Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      handleCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kRefreshTimer) refresh();
      return 0;
    case kMessageAnswered:
      state_->answerMessage(static_cast<std::uint64_t>(lParam));
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      placeControls(HIWORD(wParam));
      return 0;
    }
    case WM_DESTROY:
      // Closing the window ends the program, whatever boxes are still open.
      ::KillTimer(window_, kRefreshTimer);
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(window_, message, wParam, lParam);
  }
}

void Win32Window::handleCommand(int id, int notification) {
  const ControlLayout* control = controlWithId(id);
  if (control == nullptr) return;
  if (notification == EN_CHANGE && control->kind == ControlKind::editBox) {
    state_->setEditBox(std::get<EditBox>(control->content), utf8FromWide(windowText(::GetDlgItem(window_, id))));
  } else if (notification == BN_CLICKED && control->content == ControlContent{Account::button}) {
    account_.press();
    showAccount();
  } else if (notification == BN_CLICKED && control->kind == ControlKind::button) {
    startBatchWithChoices();
  }
}

void Win32Window::startBatchWithChoices() {
  const LRESULT quality = ::SendDlgItemMessageW(window_, controlIdAt(kQualityChoiceIndex), CB_GETCURSEL, 0, 0);
  if (!startBatch(state_, withKeptLogin(withQuality(source_, static_cast<std::size_t>(quality))))) {
    showNonModalMessage(phrase(Phrase::cannotStartBatch), phrase(Phrase::messageCaption), std::nullopt);
  }
}

// The account row and the QR dialog as the session has them now.
void Win32Window::showAccount() {
  const AccountSession::Snapshot now = account_.snapshot();
  if (now.version == shownAccountVersion_) return;
  shownAccountVersion_ = now.version;
  ::SetDlgItemTextW(window_, controlIdAt(kAccountLineIndex), wideFromUtf8(now.line).c_str());
  ::SetDlgItemTextW(window_, controlIdAt(kLoginButtonIndex), wideFromUtf8(loginButtonText(now.offersLogout)).c_str());
  ::EnableWindow(::GetDlgItem(window_, controlIdAt(kLoginButtonIndex)), now.busy ? FALSE : TRUE);
  if (now.dialogOpen && !qrDialog_) {
    qrDialog_ = std::make_unique<Win32QrDialog>(window_, [this] { account_.closeDialog(); });
  }
  if (!qrDialog_) return;
  if (now.dialogOpen) {
    qrDialog_->show(now.code, now.codeLine);
  } else {
    qrDialog_.reset();  // closed by the user, or the login is kept
  }
}

void Win32Window::refresh() {
  showAccount();
  const WindowState::Snapshot now = state_->snapshot();
  if (now.version != shownVersion_) {
    shownVersion_ = now.version;
    for (std::size_t label = 0; label < now.labels.size(); ++label) {
      HWND control = ::GetDlgItem(window_, controlIdAt(controlIndex(static_cast<Label>(label))));
      const std::wstring caption = wideFromGbk(now.labels[label]);
      if (windowText(control) != caption) ::SetWindowTextW(control, caption.c_str());
    }
    // The bar itself shows positions outside 0..100 as a full or an empty bar.
    ::SendDlgItemMessageW(window_, controlIdAt(kProgressBarIndex), PBM_SETPOS, static_cast<WPARAM>(now.progressBar), 0);
  }
  showWaitingMessages();
}

// Each message gets a box of its own on a thread of its own, so it does not
// block the window: the user can still close the program while a worker
// waits for OK. The answer comes back to the window's thread as a message.
void Win32Window::showNonModalMessage(TextView text, TextView caption, std::optional<std::uint64_t> answerId) {
  try {
    std::thread([window = window_, text = wideFromGbk(text), caption = wideFromGbk(caption), answerId] {
      ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_SETFOREGROUND);
      if (answerId) ::PostMessageW(window, kMessageAnswered, 0, static_cast<LPARAM>(*answerId));
    }).detach();
  } catch (const std::system_error&) {
    // Nobody could answer a box that never shows: its worker goes on.
    if (answerId) state_->answerMessage(*answerId);
  }
}

void Win32Window::showWaitingMessages() {
  while (const std::optional<WindowState::Message> message = state_->nextMessage()) {
    showNonModalMessage(message->text, message->caption, message->id);
  }
}

}  // namespace pindlewick
