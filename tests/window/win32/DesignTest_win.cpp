// The stored design as the system was told it, read back from the windows.
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/app/Fonts.h"
#include "platform/app/win32/IconImage_win.h"
#include "platform/win32/Text_win.h"
#include "tests/support/NativeLook_win.h"
#include "tests/support/WindowFixture.h"
#include "window/icon/wireprobe16.xpm"
#include "window/icon/wireprobe32.xpm"

namespace {

using DesignWinTest = WindowTest;
using wintext::Wide;

// The face the system really draws with, and its character height.
struct Drawn {
  std::wstring face;
  int charHeight;
};

Drawn DrawnWith(HFONT font) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(dc, LF_FACESIZE, face);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  return {face, tm.tmHeight - tm.tmInternalLeading};
}

struct Look {
  const char* name;
  const TControl* control;
  const TControl* parent;
  RECT bounds;  // left, top, right, bottom in the parent
  int height;   // as stored
  bool bold, italic, visible;
  BYTE charset;
  TColor text;
};

TEST_F(DesignWinTest, WindowIsBuiltAsStored) {
  TForm1 w(std::make_unique<sim::SimPort>(box), state);
  const HWND form = app::win32::NativeWindow(w);
  RECT outer;
  ::GetWindowRect(form, &outer);
  EXPECT_EQ(outer.left, 190);
  EXPECT_EQ(outer.top, 146);
  EXPECT_EQ(outer.right - outer.left, 821);
  EXPECT_EQ(outer.bottom - outer.top, 504);
  EXPECT_EQ(w.Bounds(), (TBounds{190, 146, 821, 504}));
  wchar_t caption[64] = {};
  ::GetWindowTextW(form, caption, 64);
  EXPECT_EQ(std::wstring(caption), Wide("Прозвонка кабеля."));
  // A caption and a frame that moves and resizes, no system menu, no buttons.
  const LONG style = ::GetWindowLongW(form, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_FALSE(style & WS_CHILD);
  // Owned by the application window, which carries the task-bar button.
  EXPECT_EQ(::GetWindow(form, GW_OWNER), app::win32::ApplicationWindow());
  EXPECT_EQ(w.Native().background, clBtnFace);

  // clang-format off
  const Look looks[] = {
      {"Label2", w.Label2.get(), &w, {472, 0, 478, 29}, -24, false, false, true, DEFAULT_CHARSET, clWindowText},
      {"Panel2", w.Panel2.get(), &w, {8, 40, 809, 465}, -467, true, true, true, RUSSIAN_CHARSET, unit1::clRed},
      {"Label1", w.Label1.get(), w.Panel2.get(), {16, 168, 139, 213}, -37, true, true, false, RUSSIAN_CHARSET, unit1::clBlue},
      {"Panel5", w.Panel5.get(), &w, {664, 0, 801, 33}, -11, false, false, true, DEFAULT_CHARSET, clWindowText},
      {"Panel1", w.Panel1.get(), &w, {304, 0, 417, 33}, -11, false, false, true, DEFAULT_CHARSET, clWindowText},
  };
  // clang-format on
  for (const Look& l : looks) {
    SCOPED_TRACE(l.name);
    const HWND hwnd = app::win32::NativeWindow(*l.control);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(::GetParent(hwnd), app::win32::NativeWindow(*l.parent));
    const RECT r = WindowRect(hwnd);
    EXPECT_EQ(r.left, l.bounds.left);
    EXPECT_EQ(r.top, l.bounds.top);
    EXPECT_EQ(r.right, l.bounds.right);
    EXPECT_EQ(r.bottom, l.bounds.bottom);
    EXPECT_EQ((::GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0, l.visible);
    LOGFONTW font{};
    ASSERT_NE(::GetObjectW(l.control->Native().font, sizeof font, &font), 0);
    EXPECT_EQ(font.lfHeight, l.height);
    EXPECT_EQ(font.lfWeight >= FW_BOLD, l.bold);
    EXPECT_EQ(font.lfItalic != 0, l.italic);
    EXPECT_EQ(font.lfCharSet, l.charset);
    EXPECT_EQ(l.control->Native().textColor, l.text);
    // The face asked for is the face drawn, not a fallback.
    const Drawn drawn = DrawnWith(l.control->Native().font);
    EXPECT_EQ(drawn.face, std::wstring(font.lfFaceName));
    if (l.bold) {
      // The system's own Tahoma Bold, even beside a heavier face.
      EXPECT_EQ(drawn.face, L"Tahoma");
      EXPECT_NEAR(drawn.charHeight, -l.height, 1);  // the face's own rounding
    } else {
      EXPECT_EQ(drawn.face, L"MS Sans Serif");
    }
  }
  // Panels are drawn by us and take double clicks as such; labels let the
  // parent show through.
  const HWND panel = app::win32::NativeWindow(*w.Panel1);
  EXPECT_TRUE(::GetClassLongW(panel, GCL_STYLE) & CS_DBLCLKS);
  EXPECT_TRUE(::GetWindowLongW(app::win32::NativeWindow(*w.Label2), GWL_EXSTYLE) &
              WS_EX_TRANSPARENT);
  const HWND combo = app::win32::MadeWindow(*w.ComboBox1);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(::GetParent(combo), form);
  wchar_t comboClass[16] = {};
  ::GetClassNameW(combo, comboClass, 16);
  EXPECT_EQ(std::wstring(comboClass), L"ComboBox");
  EXPECT_FALSE(::GetWindowLongW(combo, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(WindowRect(combo).left, 112);
  EXPECT_EQ(WindowRect(combo).top, 8);
  EXPECT_EQ(w.ComboBox1->Text(), "ComboBox1");
}

BOOL CALLBACK CountComboBoxes(HWND hwnd, LPARAM count) {
  wchar_t name[16] = {};
  ::GetClassNameW(hwnd, name, 16);
  if (std::wstring(name) == L"ComboBox") ++*reinterpret_cast<int*>(count);
  return TRUE;
}

int ComboBoxesIn(HWND hwnd) {
  int count = 0;
  ::EnumChildWindows(hwnd, CountComboBoxes, reinterpret_cast<LPARAM>(&count));
  return count;
}

// The hidden port list costs the start no window of its own (a drop-down list
// and its edit field); shown, it has the one it would have had from the start,
// in its place among its siblings.
TEST_F(DesignWinTest, HiddenComboBoxMakesItsWindowOnlyWhenShown) {
  TForm1 w(std::make_unique<sim::SimPort>(box), state);
  const HWND form = app::win32::NativeWindow(w);
  w.SetVisible(true);
  w.ComboBox1->SetText("COM3");
  w.ComboBox1->Items = {"COM1", "COM3"};
  EXPECT_EQ(app::win32::NativeWindow(*w.ComboBox1), nullptr);
  EXPECT_EQ(ComboBoxesIn(form), 0);
  EXPECT_EQ(w.ComboBox1->Text(), "COM3");
  EXPECT_FALSE(w.ComboBox1->Visible());
  EXPECT_EQ(w.ComboBox1->Bounds(), (TBounds{112, 8, 145, 21}));

  w.ComboBox1->SetVisible(true);
  const HWND combo = app::win32::NativeWindow(*w.ComboBox1);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(ComboBoxesIn(form), 1);
  EXPECT_EQ(::GetParent(combo), form);
  EXPECT_TRUE(::IsWindowVisible(combo));
  EXPECT_TRUE(w.ComboBox1->Visible());
  EXPECT_EQ(WindowText(combo), L"COM3");
  EXPECT_EQ(WindowRect(combo).left, 112);
  EXPECT_EQ(WindowRect(combo).top, 8);
  EXPECT_EQ(WindowRect(combo).right, 112 + 145);
  EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(combo, WM_GETFONT, 0, 0)),
            w.ComboBox1->Native().font);
  // Made between Label2 and Panel2, it stands between them.
  const std::set<HWND> neighbours{::GetWindow(combo, GW_HWNDPREV), ::GetWindow(combo, GW_HWNDNEXT)};
  EXPECT_EQ(neighbours, (std::set<HWND>{app::win32::NativeWindow(*w.Label2),
                                        app::win32::NativeWindow(*w.Panel2)}));
  // What is typed into the window is the text.
  ::SetWindowTextW(combo, L"COM7");
  EXPECT_EQ(w.ComboBox1->Text(), "COM7");
  w.ComboBox1->SetText("COM8");
  EXPECT_EQ(WindowText(combo), L"COM8");
  w.SetVisible(false);
}

TEST_F(DesignWinTest, LabelSizesItselfToItsText) {
  TForm1 w(std::make_unique<sim::SimPort>(box), state);
  for (const char* text : {"850  ", "ош.счета", "Отсутствует звуковой файл 12.wav "}) {
    SCOPED_TRACE(text);
    w.Label2->SetCaption(text);
    const std::wstring wide = Wide(text);
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, w.Label2->Native().font);
    SIZE size{};
    ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    EXPECT_EQ(w.Label2->Bounds(), (TBounds{472, 0, size.cx, tm.tmHeight}));
    EXPECT_GT(size.cx, 6);
  }
}

// The icon's pixel at (x, y): its alpha, and its colour where opaque.
struct Pixel {
  BYTE alpha;
  COLORREF colour;
};

Pixel PixelOf(HICON icon, int size, int x, int y) {
  ICONINFO info{};
  ::GetIconInfo(icon, &info);
  BITMAPINFO bi = TopDown32(size, size);
  std::vector<DWORD> bits(static_cast<std::size_t>(size * size));
  HDC dc = ::GetDC(nullptr);
  ::GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(size), bits.data(), &bi, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  const DWORD p = bits[static_cast<std::size_t>(y * size + x)];
  return {static_cast<BYTE>(p >> 24), RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF)};
}

int WidthOf(HICON icon) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return 0;
  BITMAP bm{};
  ::GetObjectW(info.hbmColor, sizeof bm, &bm);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  return bm.bmWidth;
}

// Both pictures of the design's icon: 16 and 32 pixels wide, and the small
// one's top row "   #########    " with its transparency.
void ExpectDesignIcon(HICON smallIcon, HICON bigIcon) {
  ASSERT_NE(smallIcon, nullptr);
  ASSERT_NE(bigIcon, nullptr);
  EXPECT_EQ(WidthOf(smallIcon), 16);
  EXPECT_EQ(WidthOf(bigIcon), 32);
  EXPECT_EQ(PixelOf(smallIcon, 16, 0, 0).alpha, 0);
  const Pixel outline = PixelOf(smallIcon, 16, 3, 0);
  EXPECT_EQ(outline.alpha, 0xFF);
  EXPECT_EQ(outline.colour, RGB(0, 0, 0));
  EXPECT_EQ(PixelOf(smallIcon, 16, 4, 1).colour, RGB(0xFF, 0xFF, 0xFF));
}

// The resource an icon was read from; 0 for one made at run time.
WORD ResourceOf(HICON icon) {
  ICONINFOEXW info{};
  info.cbSize = sizeof info;
  if (!::GetIconInfoExW(icon, &info)) return 0;
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  return info.wResID;
}

// The test program carries the program's icon as the programs do: the window
// and the task bar show it as read from the file.
TEST_F(DesignWinTest, IconHoldsBothSizesForTheWindowAndTheTaskBar) {
  TForm1 w(std::make_unique<sim::SimPort>(box), state);
  for (HWND hwnd : {app::win32::NativeWindow(w), app::win32::ApplicationWindow()}) {
    SCOPED_TRACE(hwnd == app::win32::ApplicationWindow() ? "task bar" : "window");
    const auto smallIcon = reinterpret_cast<HICON>(::SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
    const auto bigIcon = reinterpret_cast<HICON>(::SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
    ExpectDesignIcon(smallIcon, bigIcon);
    EXPECT_EQ(ResourceOf(smallIcon), app::win32::kProgramIconId);
    EXPECT_EQ(ResourceOf(bigIcon), app::win32::kProgramIconId);
  }
}

// A program without the icon in its file still shows the design's pictures.
TEST(IconImages, PicturesAndTheProgramFileGiveTheSameIcon) {
  const app::win32::IconImages made = app::win32::ImagesOf({{wireprobe16_xpm, wireprobe32_xpm}});
  {
    SCOPED_TRACE("made from the pictures");
    ExpectDesignIcon(made.smallIcon, made.bigIcon);
  }
  const app::win32::IconImages read = app::win32::ModuleImages(::GetModuleHandleW(nullptr));
  {
    SCOPED_TRACE("read from the program's file");
    ExpectDesignIcon(read.smallIcon, read.bigIcon);
  }
  const app::win32::IconImages none = app::win32::ModuleImages(::GetModuleHandleW(L"gdi32.dll"));
  EXPECT_EQ(none.smallIcon, nullptr);
  EXPECT_EQ(none.bigIcon, nullptr);
}

}  // namespace
