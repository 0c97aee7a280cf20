// Implemented: the address window as a Win32 top-level window with the
// addresses as text. Not yet: the QR code.
#include <windows.h>

#include <string>

#include "farend/AddressWindow.h"

namespace farend {

namespace {

std::wstring Wide(const std::string& text) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

constexpr wchar_t kClass[] = L"WireprobeFarEndAddress";

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ShowWindow(hwnd, SW_HIDE);  // the program goes on; the window goes with it
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

struct AddressWindow::Impl {
  HWND window = nullptr;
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
  impl_->window = CreateWindowExW(0, kClass, Wide(kAddressWindowTitle).c_str(),
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 520, 180, nullptr, nullptr, instance, nullptr);
  if (impl_->window == nullptr) return;
  HWND edit = CreateWindowExW(0, L"EDIT", Wide(text).c_str(),
                              WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 8, 8, 490, 130,
                              impl_->window, nullptr, instance, nullptr);
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  ShowWindow(impl_->window, SW_SHOWNOACTIVATE);
}

AddressWindow::~AddressWindow() {
  if (impl_->window != nullptr) DestroyWindow(impl_->window);
}

}  // namespace farend
