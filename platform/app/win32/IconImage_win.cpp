// The XPM pictures of a window's icon made into the system's icons.
#include "platform/app/win32/IconImage_win.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace app::win32 {

namespace {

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

IconImages ImagesOf(const TIcon& icon) {
  static std::map<const char* const*, Picture> made;
  std::vector<Picture> pictures;
  for (const char* const* xpm : icon.Xpm) {
    Picture& p = made[xpm];
    if (p.icon == nullptr) p = PictureFromXpm(xpm);
    if (p.icon != nullptr) pictures.push_back(p);
  }
  if (pictures.empty()) return {};
  return {Nearest(pictures, ::GetSystemMetrics(SM_CXSMICON)),
          Nearest(pictures, ::GetSystemMetrics(SM_CXICON))};
}

IconImages ModuleImages(HMODULE module) {
  const auto load = [module](int metric) {
    const int size = ::GetSystemMetrics(metric);
    return static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON,
                                           size, size, LR_DEFAULTCOLOR));
  };
  const HICON smallIcon = load(SM_CXSMICON);
  if (smallIcon == nullptr) return {};
  return {smallIcon, load(SM_CXICON)};
}

const IconImages& ProgramImages() {
  static const IconImages program = ModuleImages(::GetModuleHandleW(nullptr));
  return program;
}

LRESULT WindowIcon(HWND hwnd, WPARAM type, LPARAM dpi) {
  if (const LRESULT own = ::DefWindowProcW(hwnd, WM_GETICON, type, dpi)) return own;
  return static_cast<LRESULT>(
      ::GetClassLongPtrW(hwnd, type == ICON_BIG ? GCLP_HICON : GCLP_HICONSM));
}

}  // namespace app::win32
