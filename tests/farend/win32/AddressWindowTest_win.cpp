/*
 * Checks the Win32 address window by finding its top-level window by title within this process,
 * walking its child controls for the edit control's text and the picture control's bitmap, and
 * reading that bitmap back as a top-down 32-bit DIB. The second test cuts the picture into modules
 * of whole pixels. It checks for a white four-module border and square modules. It then compares
 * the modules with the ones libqrencode makes for the first address at level M in 8-bit mode, and
 * with the finder squares.
 */
#include <gtest/gtest.h>
#include <qrencode.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "farend/AddressWindow.h"
#include "platform/win32/Text_win.h"

namespace {

using wintext::Wide;

const std::vector<std::string> kAddresses = {"http://127.0.0.2:8057/00ff/",
                                             "http://127.0.0.1:8057/00ff/"};

// This process's own: the tests beside it share Wine's server, and with it
// the list of top-level windows.
HWND Shown() {
  const std::wstring title = Wide(farend::kAddressWindowTitle);
  for (HWND w = FindWindowExW(nullptr, nullptr, nullptr, title.c_str()); w != nullptr;
       w = FindWindowExW(nullptr, w, nullptr, title.c_str())) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    // Windows with the title that belong to other processes, or that are hidden, are skipped, and
    // the search goes on past them.
    if (process == GetCurrentProcessId() && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

struct Children {
  std::wstring text;       // the edit control's
  HBITMAP code = nullptr;  // the picture control's
};

// EnumChildWindows callback: `out` carries the Children being filled, and returning TRUE keeps the
// walk going, so if there are several edit or static controls the last one seen wins.
BOOL CALLBACK Note(HWND child, LPARAM out) {
  auto& c = *reinterpret_cast<Children*>(out);
  wchar_t name[32] = {};
  GetClassNameW(child, name, 32);
  if (lstrcmpiW(name, L"Edit") == 0) {
    // GetWindowTextLengthW leaves out the terminating null, hence the extra slot; the string is
    // then cut to the count GetWindowTextW actually copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
    c.text = text;
  } else if (lstrcmpiW(name, L"Static") == 0) {
    // A static control that holds no bitmap gives null here, which the tests treat as no picture.
    c.code = reinterpret_cast<HBITMAP>(SendMessageW(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
  }
  return TRUE;
}

Children Read(HWND window) {
  Children found;
  EnumChildWindows(window, Note, reinterpret_cast<LPARAM>(&found));
  return found;
}

// The picture's pixels, row by row from the top, as 0xRRGGBB.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> rgb;
  bool Dark(int x, int y) const {
    // The top byte is masked off so only the colour counts. The packed value is compared as a
    // whole, so black 0x000000 is dark and white 0xFFFFFF is not.
    return (rgb[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu) < 0x808080u;
  }
};

Pixels ReadPixels(HBITMAP bitmap) {
  Pixels p;
  BITMAP b{};
  // For a handle GetObjectW cannot describe, the result stays 0 by 0 with no pixels.
  if (GetObjectW(bitmap, sizeof(b), &b) == 0) return p;
  p.width = b.bmWidth;
  p.height = b.bmHeight;
  p.rgb.resize(static_cast<std::size_t>(p.width) * p.height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = p.width;
  // A negative height asks GetDIBits for a top-down DIB, so row 0 is the top row, as Dark's
  // indexing expects.
  info.bmiHeader.biHeight = -p.height;
  info.bmiHeader.biPlanes = 1;
  // With 32 bits per pixel and BI_RGB, each pixel fills one uint32 as 0x00RRGGBB.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, bitmap, 0, static_cast<UINT>(p.height), p.rgb.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  return p;
}

// The library's own encoding of `text`, with the settings a phone reads.
std::vector<bool> LibraryModules(const std::string& text, int* size) {
  // Version 0 lets the library pick the smallest version that fits, and the final 1 keeps letter
  // case as given.
  QRcode* qr = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  std::vector<bool> dark;
  *size = 0;
  if (qr == nullptr) return dark;
  *size = qr->width;
  // Bit 0 of each library byte is the module's colour, 1 for dark; the other bits are dropped.
  for (int i = 0; i < qr->width * qr->width; ++i) dark.push_back((qr->data[i] & 1) != 0);
  QRcode_free(qr);
  return dark;
}

TEST(AddressWindowWin, ShowsTheAddressesAndTheFirstOnesCodeUntilItGoes) {
  {
    farend::AddressWindow window(kAddresses);
    HWND w = Shown();
    ASSERT_NE(w, nullptr);
    const Children c = Read(w);
    // The edit control separates lines with CR LF, so the addresses are looked for joined that
    // way.
    EXPECT_NE(c.text.find(Wide(kAddresses[0] + "\r\n" + kAddresses[1])), std::wstring::npos);
    ASSERT_NE(c.code, nullptr);
    const Pixels p = ReadPixels(c.code);
    EXPECT_EQ(p.width, p.height);
    EXPECT_GT(p.width, 100) << "big enough for a phone's camera";
  }
  // The scope above has ended, so the window object has been destroyed and its window must no
  // longer be visible.
  EXPECT_EQ(Shown(), nullptr);
}

// Read back module by module, the picture is the library's code of the first
// address inside a white quiet zone, with the three finder squares that
// every reader looks for first at the corners where the standard puts them.
TEST(AddressWindowWin, DrawsTheFirstAddressesCodeWithItsFinderSquares) {
  farend::AddressWindow window(kAddresses);
  HWND w = Shown();
  ASSERT_NE(w, nullptr);
  const Children c = Read(w);
  ASSERT_NE(c.code, nullptr);
  const Pixels p = ReadPixels(c.code);
  int size = 0;
  const std::vector<bool> expected = LibraryModules(kAddresses[0], &size);
  ASSERT_GE(size, 21);
  // The border is expected to be four modules wide on every side.
  const int quiet = 4;
  // For example, a 25-module code plus two 4-module borders is 33 modules wide, so a 330-pixel
  // picture gives 10 pixels per module.
  ASSERT_EQ(p.width % (size + 2 * quiet), 0) << "whole pixels per module";
  const int scale = p.width / (size + 2 * quiet);
  ASSERT_GE(scale, 2);

  // Every pixel of a module the same: the module's colour.
  std::vector<bool> drawn;
  bool quietIsWhite = true, modulesAreSquares = true;
  for (int my = -quiet; my < size + quiet; ++my) {
    for (int mx = -quiet; mx < size + quiet; ++mx) {
      // The top-left pixel of module (mx, my) is its index shifted past the border, times the
      // scale. Border modules have negative or too-large indices.
      const int x0 = (mx + quiet) * scale, y0 = (my + quiet) * scale;
      // The module's colour is taken from its top-left pixel, and every other pixel in its square
      // must match.
      const bool dark = p.Dark(x0, y0);
      for (int y = y0; y < y0 + scale; ++y)
        for (int x = x0; x < x0 + scale; ++x) modulesAreSquares &= p.Dark(x, y) == dark;
      // Border modules only feed quietIsWhite, while code modules are collected row by row to line
      // up with the library's order.
      if (mx < 0 || my < 0 || mx >= size || my >= size)
        quietIsWhite &= !dark;
      else
        drawn.push_back(dark);
    }
  }
  EXPECT_TRUE(quietIsWhite);
  EXPECT_TRUE(modulesAreSquares);
  ASSERT_EQ(drawn.size(), expected.size());
  auto dark = [&](int x, int y) { return drawn[static_cast<std::size_t>(y) * size + x]; };
  for (auto [x0, y0] : {std::pair{0, 0}, {size - 7, 0}, {0, size - 7}}) {
    for (int i = 0; i < 7; ++i) {
      EXPECT_TRUE(dark(x0 + i, y0) && dark(x0 + i, y0 + 6) && dark(x0, y0 + i) &&
                  dark(x0 + 6, y0 + i));
    }
    EXPECT_FALSE(dark(x0 + 1, y0 + 1));
    EXPECT_TRUE(dark(x0 + 3, y0 + 3));
  }
  EXPECT_EQ(drawn, expected) << "the code of " << kAddresses[0];
  int other = 0;
  // The second address must give a different code, so matching the first is not just a matter of
  // the two addresses sharing a code.
  EXPECT_NE(drawn, LibraryModules(kAddresses[1], &other)) << "not the loopback address's";
}

}  // namespace
