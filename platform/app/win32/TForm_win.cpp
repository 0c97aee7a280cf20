// A window on a top-level Win32 window owned by the application window.
#include <string>
#include <vector>

#include "platform/app/Backend.h"
#include "platform/app/TApplication.h"
#include "platform/app/TForm.h"
#include "platform/app/win32/IconImage_win.h"
#include "platform/app/win32/Native_win.h"
#include "platform/win32/Text_win.h"

namespace app {

namespace {

TControl::Impl* ImplOf(HWND hwnd) {
  return reinterpret_cast<TControl::Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The controls' windows go down with the form's; the controls stay until they
// are destroyed themselves, and must not destroy them again.
BOOL CALLBACK ForgetChild(HWND child, LPARAM) {
  if (TControl::Impl* impl = ImplOf(child)) impl->hwnd = nullptr;
  ::SetWindowLongPtrW(child, GWLP_USERDATA, 0);
  return TRUE;
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TControl::Impl* impl = ImplOf(hwnd);
  if (impl != nullptr) {
    switch (message) {
      case WM_ERASEBKGND: {
        RECT r;
        ::GetClientRect(hwnd, &r);
        HBRUSH brush = ::CreateSolidBrush(win32::ToColorRef(impl->background));
        ::FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
        ::DeleteObject(brush);
        return 1;
      }
      case WM_PAINT:
        backend::FormDrawn();
        break;
      case WM_GETICON:
        return win32::WindowIcon(hwnd, wParam, lParam);
      // The system's close request: the window stays until the application
      // takes it down.
      case WM_CLOSE: {
        auto* form = static_cast<TForm*>(impl->control);
        backend::RunHandler([form] { form->Close(); });
        return 0;
      }
      case WM_DESTROY:
        ::EnumChildWindows(hwnd, ForgetChild, 0);
        break;
      case WM_NCDESTROY:
        impl->hwnd = nullptr;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    }
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND NewFormWindow() {
  return ::CreateWindowExW(
      0, win32::FormClass(), L"",
      WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, CW_USEDEFAULT,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, win32::ApplicationWindow(), nullptr,
      ::GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

// Every form is made with the program's icon, as the application's own.
const wchar_t* win32::FormClass() {
  static const wchar_t* name = RegisterWindowClass(
      L"wireprobe.Form", FormProc, 0, ProgramImages().bigIcon, ProgramImages().smallIcon);
  return name;
}

void win32::ShowTopLevel(TControl& form, bool visible) {
  // The window whose task-bar button the application window is; remembered,
  // since the main form is no longer the application's while it goes down.
  static HWND buttonFor = nullptr;
  const HWND hwnd = form.Native().hwnd;
  if (hwnd == nullptr) return;
  const HWND owner = ::GetWindow(hwnd, GW_OWNER);
  if (visible) {
    win32::MakeShownControls(form);
    if (Application != nullptr && owner != nullptr && owner == ApplicationWindow() &&
        static_cast<const TControl*>(Application->MainForm()) == &form) {
      buttonFor = hwnd;
      ::ShowWindow(owner, SW_SHOWNOACTIVATE);
    }
    ::ShowWindow(hwnd, SW_SHOW);
  } else {
    ::ShowWindow(hwnd, SW_HIDE);
    if (hwnd == buttonFor && owner != nullptr) ::ShowWindow(owner, SW_HIDE);
  }
}

TForm::TForm() : TControl(nullptr, std::make_unique<Impl>(NewFormWindow(), true)) {}

TForm::~TForm() { DestroyWindow(); }

void TForm::SetCaption(const std::string& caption) {
  ::SetWindowTextW(Native().hwnd, wintext::Wide(caption).c_str());
}

std::string TForm::Caption() const {
  const HWND hwnd = Native().hwnd;
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return wintext::Utf8(text);
}

void TForm::SetColor(TColor color) {
  Native().background = color;
  ::InvalidateRect(Native().hwnd, nullptr, TRUE);
}

void TForm::SetBorderIcons(unsigned icons) {
  // No system menu: no icon and no buttons in the caption; the thick frame
  // still moves and resizes.
  LONG style = WS_CAPTION | WS_THICKFRAME;
  if (icons & biSystemMenu) {
    style |= WS_SYSMENU;
    if (icons & biMinimize) style |= WS_MINIMIZEBOX;
    if (icons & biMaximize) style |= WS_MAXIMIZEBOX;
  }
  const HWND hwnd = Native().hwnd;
  const LONG kept = ::GetWindowLongW(hwnd, GWL_STYLE) &
                    ~(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  ::SetWindowLongW(hwnd, GWL_STYLE, kept | style);
  ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TForm::SetIcon(const TIcon& icon, bool forApplication) {
  // The application's icon is the one the program carries where it carries
  // one: the system reads it from the program's file at a fraction of the
  // cost of making it from the pictures at every start.
  const win32::IconImages& program = win32::ProgramImages();
  const win32::IconImages images =
      forApplication && program.smallIcon != nullptr ? program : win32::ImagesOf(icon);
  if (images.smallIcon == nullptr) return;
  std::vector<HWND> targets{Native().hwnd};
  if (forApplication && win32::ApplicationWindow() != nullptr)
    targets.push_back(win32::ApplicationWindow());
  for (HWND target : targets) {
    for (const auto& [type, wanted] :
         {std::pair{ICON_SMALL, images.smallIcon}, std::pair{ICON_BIG, images.bigIcon}}) {
      // A window made with the icon through its class shows it already; Wine
      // makes the X side's pictures anew at every WM_SETICON, some 2 ms each.
      if (reinterpret_cast<HICON>(::SendMessageW(target, WM_GETICON, type, 0)) != wanted)
        ::SendMessageW(target, WM_SETICON, type, reinterpret_cast<LPARAM>(wanted));
    }
  }
}

void TForm::DestroyWindow() {
  const HWND hwnd = Native().hwnd;
  if (hwnd == nullptr) return;
  win32::ShowTopLevel(*this, false);
  ::DestroyWindow(hwnd);
}

}  // namespace app
