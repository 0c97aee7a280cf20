// A window on a top-level Win32 window owned by the application window.
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/Backend.h"
#include "platform/app/TApplication.h"
#include "platform/app/TForm.h"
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

// One picture of an XPM icon ("w h colours chars-per-pixel", the colours as
// "#RRGGBB" or "None", then the rows) as an icon with its transparency.
HICON IconFromXpm(const char* const* xpm) {
  int w = 0, h = 0, colours = 0, cpp = 0;
  if (std::sscanf(xpm[0], "%d %d %d %d", &w, &h, &colours, &cpp) != 4 || w <= 0 || h <= 0 ||
      cpp <= 0)
    return nullptr;
  std::map<std::string, std::optional<COLORREF>> palette;
  for (int i = 1; i <= colours; ++i) {
    const std::string line = xpm[i];
    const std::string key = line.substr(0, static_cast<std::size_t>(cpp));
    const std::size_t c = line.find(" c ", static_cast<std::size_t>(cpp) - 1);
    const std::string value = c == std::string::npos ? "None" : line.substr(c + 3);
    std::optional<COLORREF> colour;
    unsigned rgb = 0;
    if (value.size() >= 7 && value[0] == '#' && std::sscanf(value.c_str() + 1, "%6x", &rgb) == 1)
      colour = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    palette[key] = colour;
  }

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top row first, as the XPM has it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (colour == nullptr) return nullptr;
  const std::size_t maskStride = static_cast<std::size_t>((w + 15) / 16 * 2);
  std::vector<BYTE> mask(maskStride * static_cast<std::size_t>(h), 0);
  auto* argb = static_cast<DWORD*>(bits);
  for (int y = 0; y < h; ++y) {
    const std::string row = xpm[1 + colours + y];
    for (int x = 0; x < w; ++x) {
      const auto found = palette.find(
          row.substr(static_cast<std::size_t>(x * cpp), static_cast<std::size_t>(cpp)));
      DWORD& pixel = argb[y * w + x];
      if (found == palette.end() || !found->second) {
        pixel = 0;
        mask[static_cast<std::size_t>(y) * maskStride + static_cast<std::size_t>(x / 8)] |=
            static_cast<BYTE>(0x80 >> (x % 8));
      } else {
        const COLORREF c = *found->second;
        pixel =
            0xFF000000u | (DWORD{GetRValue(c)} << 16) | (DWORD{GetGValue(c)} << 8) | GetBValue(c);
      }
    }
  }
  HBITMAP maskBitmap = ::CreateBitmap(w, h, 1, 1, mask.data());
  ICONINFO icon{TRUE, 0, 0, maskBitmap, colour};
  HICON result = ::CreateIconIndirect(&icon);
  ::DeleteObject(maskBitmap);
  ::DeleteObject(colour);
  return result;
}

// A picture made, with its width as its XPM text gives it: asking the icon
// for it copies its bitmaps, a few ms each under Wine at every start.
struct Picture {
  HICON icon = nullptr;
  int width = 0;
};

Picture PictureFromXpm(const char* const* xpm) {
  int width = 0;
  if (std::sscanf(xpm[0], "%d", &width) != 1) return {};
  return {IconFromXpm(xpm), width};
}

// The picture whose size is nearest the one the system draws.
HICON Nearest(const std::vector<Picture>& pictures, int size) {
  HICON best = nullptr;
  int bestDistance = 0;
  for (const Picture& p : pictures) {
    const int distance = std::abs(p.width - size);
    if (best == nullptr || distance < bestDistance) {
      best = p.icon;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

const wchar_t* win32::FormClass() {
  static const wchar_t* name = RegisterWindowClass(L"wireprobe.Form", FormProc);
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
  // Made once and kept for the whole run: the application window shows them
  // after the form is gone.
  static std::map<const char* const*, Picture> made;
  std::vector<Picture> pictures;
  for (const char* const* xpm : icon.Xpm) {
    Picture& p = made[xpm];
    if (p.icon == nullptr) p = PictureFromXpm(xpm);
    if (p.icon != nullptr) pictures.push_back(p);
  }
  if (pictures.empty()) return;
  const HICON smallIcon = Nearest(pictures, ::GetSystemMetrics(SM_CXSMICON));
  const HICON bigIcon = Nearest(pictures, ::GetSystemMetrics(SM_CXICON));
  std::vector<HWND> targets{Native().hwnd};
  if (forApplication && win32::ApplicationWindow() != nullptr)
    targets.push_back(win32::ApplicationWindow());
  for (HWND target : targets) {
    ::SendMessageW(target, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    ::SendMessageW(target, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
  }
}

void TForm::DestroyWindow() {
  const HWND hwnd = Native().hwnd;
  if (hwnd == nullptr) return;
  win32::ShowTopLevel(*this, false);
  ::DestroyWindow(hwnd);
}

}  // namespace app
