#pragma once

// What the system was told, read back from the windows: their places, texts
// and drawings, and the user's colours for a while.

#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Left, top, right and bottom in the parent for a child, on the screen for a
// top-level window.
inline RECT WindowRect(HWND hwnd) {
  RECT r;
  ::GetWindowRect(hwnd, &r);
  if (HWND parent = ::GetParent(hwnd);
      parent != nullptr && (::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD))
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

inline std::wstring WindowText(HWND hwnd) {
  wchar_t text[64] = {};
  ::GetWindowTextW(hwnd, text, 64);
  return text;
}

// A bitmap's layout of 32-bit pixels, top row first.
inline BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The system's colours as a theme or high contrast sets them, for one test:
// SetSysColors repaints every window, as the user's change does.
class SystemColours {
 public:
  SystemColours(std::initializer_list<std::pair<int, COLORREF>> colours) {
    for (const auto& [index, colour] : colours) {
      indexes_.push_back(index);
      before_.push_back(::GetSysColor(index));
      after_.push_back(colour);
    }
    ::SetSysColors(static_cast<int>(indexes_.size()), indexes_.data(), after_.data());
  }
  ~SystemColours() {
    ::SetSysColors(static_cast<int>(indexes_.size()), indexes_.data(), before_.data());
  }

 private:
  std::vector<INT> indexes_;
  std::vector<COLORREF> before_, after_;
};

// What a window draws when the system asks it to (`message`: WM_ERASEBKGND,
// WM_PRINTCLIENT), into a bitmap of its client size.
class Drawing {
 public:
  Drawing(HWND hwnd, UINT message) {
    RECT r;
    ::GetClientRect(hwnd, &r);
    width_ = r.right;
    height_ = r.bottom;
    const BITMAPINFO info = TopDown32(width_, height_);
    dc_ = ::CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<const DWORD*>(bits);
    old_ = ::SelectObject(dc_, bitmap_);
    ::SendMessageW(hwnd, message, reinterpret_cast<WPARAM>(dc_), PRF_CLIENT);
    ::GdiFlush();
  }
  ~Drawing() {
    ::SelectObject(dc_, old_);
    ::DeleteObject(bitmap_);
    ::DeleteDC(dc_);
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  COLORREF At(int x, int y) const {
    const DWORD p = bits_[y * width_ + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  bool Has(COLORREF colour) const {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        if (At(x, y) == colour) return true;
    return false;
  }

 private:
  int width_ = 0, height_ = 0;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  const DWORD* bits_ = nullptr;
};
