#include <vector>

#include "platform/app/Dialogs.h"
#include "platform/app/Signals.h"
#include "platform/app/win32/Native_win.h"
#include "platform/win32/Text_win.h"

namespace app {

namespace {

struct Disabled {
  HWND except;
  std::vector<HWND> windows;
};

BOOL CALLBACK DisableOne(HWND hwnd, LPARAM param) {
  auto& d = *reinterpret_cast<Disabled*>(param);
  if (hwnd != d.except && ::IsWindowVisible(hwnd) && ::IsWindowEnabled(hwnd)) {
    ::EnableWindow(hwnd, FALSE);
    d.windows.push_back(hwnd);
  }
  return TRUE;
}

class Win32Dialogs final : public SystemDialogs {
 public:
  // A box asked for after the system asked us to end has nobody to answer
  // it: it is answered as Escape would answer it, without showing.
  MessageAnswer AskOkCancel(const std::string& text, const std::string& title) override {
    if (EndSignal() != 0) return MessageAnswer::Cancel;
    switch (::MessageBoxW(nullptr, wintext::Wide(text).c_str(), wintext::Wide(title).c_str(),
                          MB_OKCANCEL)) {
      case IDOK:
        return MessageAnswer::Ok;
      case IDCANCEL:
        return MessageAnswer::Cancel;
      default:
        return MessageAnswer::None;
    }
  }

  // Owned by the application window; the box disables only its owner, so
  // the program's other windows are disabled around it.
  void ShowError(const std::string& caption, const std::string& text) override {
    if (EndSignal() != 0) return;
    const HWND owner = win32::ApplicationWindow();
    Disabled disabled{owner, {}};
    ::EnumThreadWindows(::GetCurrentThreadId(), DisableOne, reinterpret_cast<LPARAM>(&disabled));
    ::MessageBoxW(owner, wintext::Wide(text).c_str(), wintext::Wide(caption).c_str(),
                  MB_OK | MB_ICONERROR);
    for (HWND hwnd : disabled.windows) ::EnableWindow(hwnd, TRUE);
  }
};

}  // namespace

SystemDialogs& ScreenDialogs() {
  static Win32Dialogs dialogs;
  return dialogs;
}

}  // namespace app
