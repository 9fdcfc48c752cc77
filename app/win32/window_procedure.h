// A window's messages go to the object that made it: attachToOwner, once the
// window exists, hands them to owner->handleMessage; those before it (and
// after the owner detaches by clearing GWLP_USERDATA) go to DefWindowProcW.
#pragma once

#include <windows.h>

namespace pindlewick {

template <typename Owner>
LRESULT CALLBACK ownerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* owner = reinterpret_cast<Owner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  return owner != nullptr ? owner->handleMessage(message, wParam, lParam)
                          : ::DefWindowProcW(window, message, wParam, lParam);
}

template <typename Owner>
void attachToOwner(HWND window, Owner* owner) {
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ownerProcedure<Owner>));
}

}  // namespace pindlewick
