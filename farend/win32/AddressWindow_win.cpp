// Implemented: the address window as a Win32 top-level window with the
// addresses as text and, below them, the QR code of the first as a bitmap in
// a static control.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "farend/AddressWindow.h"
#include "platform/win32/Text_win.h"

namespace farend {

namespace {

constexpr wchar_t kClass[] = L"WireprobeFarEndAddress";
constexpr int kMargin = 8, kTextWidth = 490, kTextHeight = 130;

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ShowWindow(hwnd, SW_HIDE);  // the program goes on; the window goes with it
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The code drawn as the Qt edition draws it, black on white in a top-down
// 32-bit DIB, so that the picture is the same pixel for pixel.
HBITMAP Picture(const QrCode& code) {
  const int side = (code.size + 2 * kQrQuietModules) * kQrModulePixels;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = side;
  info.bmiHeader.biHeight = -side;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  auto* pixels = static_cast<std::uint32_t*>(bits);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const int mx = x / kQrModulePixels - kQrQuietModules;
      const int my = y / kQrModulePixels - kQrQuietModules;
      const bool dark = mx >= 0 && my >= 0 && mx < code.size && my < code.size &&
                        code.dark[static_cast<std::size_t>(my) * code.size + mx];
      pixels[static_cast<std::size_t>(y) * side + x] = dark ? 0x000000u : 0xFFFFFFu;
    }
  }
  return bitmap;
}

}  // namespace

struct AddressWindow::Impl {
  HWND window = nullptr;
  HBITMAP code = nullptr;  // the static control shows it but does not own it
};

AddressWindow::AddressWindow(const std::vector<std::string>& addresses)
    : impl_(std::make_unique<Impl>()) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = Procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);
  std::string text = "Откройте на телефоне (та же сеть):\r\n";
  for (const std::string& a : addresses) text += a + "\r\n";
  const QrCode code = addresses.empty() ? QrCode{} : EncodeQr(addresses.front());
  if (code.size > 0) impl_->code = Picture(code);
  const int side = impl_->code != nullptr ? (code.size + 2 * kQrQuietModules) * kQrModulePixels : 0;
  const int width = std::max(kTextWidth, side) + 2 * kMargin;
  const int height = kMargin + kTextHeight + (side > 0 ? kMargin + side : 0) + kMargin;
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  RECT frame{0, 0, width, height};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  impl_->window = CreateWindowExW(0, kClass, wintext::Wide(kAddressWindowTitle).c_str(), style,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                  frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (impl_->window == nullptr) return;
  HWND edit = CreateWindowExW(0, L"EDIT", wintext::Wide(text).c_str(),
                              WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, kMargin, kMargin,
                              kTextWidth, kTextHeight, impl_->window, nullptr, instance, nullptr);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  if (impl_->code != nullptr) {
    HWND picture = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_BITMAP,
                                   (width - side) / 2, 2 * kMargin + kTextHeight, side, side,
                                   impl_->window, nullptr, instance, nullptr);
    SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(impl_->code));
  }
  ShowWindow(impl_->window, SW_SHOWNOACTIVATE);
}

AddressWindow::~AddressWindow() {
  if (impl_->window != nullptr) DestroyWindow(impl_->window);
  if (impl_->code != nullptr) DeleteObject(impl_->code);
}

}  // namespace farend
