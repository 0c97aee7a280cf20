#pragma once

#include <windows.h>

#include "platform/app/TForm.h"
#include "platform/app/win32/Native_win.h"

// A press and release of the left button in the middle of the control, as
// the system posts them, handled at the next pump. The panels' class has
// CS_DBLCLKS, so the system makes the second press of a double click a
// WM_LBUTTONDBLCLK.
inline void PostClick(const app::TControl* control, bool doubleClick = false) {
  const HWND hwnd = app::win32::NativeWindow(*control);
  RECT r;
  ::GetClientRect(hwnd, &r);
  const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
  if (doubleClick) {
    ::PostMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
  }
}

// A press in the middle of the control and its release 4 px beyond its
// right edge: the panel holds the mouse from the press, so the release is
// its own, in its client coordinates.
inline void PostPressAndReleaseBeside(const app::TControl* control) {
  const HWND hwnd = app::win32::NativeWindow(*control);
  RECT r;
  ::GetClientRect(hwnd, &r);
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right / 2, r.bottom / 2));
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(r.right + 4, r.bottom / 2));
}

// The system's close request of the window (Alt+F4, a window manager's close).
inline void PostCloseRequest(const app::TForm* form) {
  ::PostMessageW(app::win32::NativeWindow(*form), WM_CLOSE, 0, 0);
}
