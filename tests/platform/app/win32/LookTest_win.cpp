// What the system is told: the user's colours at each painting, and the
// windows made for the controls.
#include "platform/app/Controls.h"
#include "platform/app/TForm.h"
#include "platform/app/win32/Native_win.h"
#include "tests/platform/app/AppFixture.h"
#include "tests/support/NativeLook_win.h"

namespace {

using app::win32::NativeWindow;
using LookWinTest = AppTest;

// The system colours are the user's, at each painting, so a theme chosen
// while the program runs shows at once; a colour by value stays.
TEST_F(LookWinTest, SystemColoursAreTheUsers) {
  const ColouredForm w;
  const COLORREF face = RGB(0x20, 0x30, 0x40), light = RGB(0xE0, 0xD0, 0x10),
                 shadow = RGB(0x10, 0x80, 0x90), text = RGB(0xF0, 0xF0, 0x00);
  const SystemColours theme{{COLOR_BTNFACE, face},
                            {COLOR_BTNHIGHLIGHT, light},
                            {COLOR_BTNSHADOW, shadow},
                            {COLOR_WINDOWTEXT, text}};

  const Drawing form(NativeWindow(w.form), WM_ERASEBKGND);
  EXPECT_EQ(form.At(2, 36), face) << "the form between its controls";
  const Drawing panel(NativeWindow(w.exitPanel), WM_PRINTCLIENT);
  EXPECT_EQ(panel.At(0, 0), light) << "the bevel's top left";
  EXPECT_EQ(panel.At(panel.Width() - 1, panel.Height() - 1), shadow) << "the bevel's bottom right";
  EXPECT_EQ(panel.At(3, 3), face) << "the panel's face";
  EXPECT_TRUE(panel.Has(text)) << "\"exit\" in the user's text colour";
  const Drawing drawnDigits(NativeWindow(w.digits), WM_PRINTCLIENT);
  EXPECT_TRUE(drawnDigits.Has(RGB(0xFF, 0x00, 0x00))) << "the digits in their own red";
  EXPECT_FALSE(drawnDigits.Has(text));
}

// A combo box left visible shows with its form.
TEST_F(LookWinTest, VisibleComboBoxMakesItsWindowWithItsForm) {
  app::TForm form;
  app::TComboBox list(form);
  list.SetBounds(10, 20, 100, 21);
  list.SetText("COM2");
  EXPECT_EQ(NativeWindow(list), nullptr);
  form.SetVisible(true);
  const HWND combo = NativeWindow(list);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(::GetParent(combo), NativeWindow(form));
  EXPECT_TRUE(::IsWindowVisible(combo));
  EXPECT_EQ(WindowText(combo), L"COM2");
  EXPECT_EQ(WindowRect(combo).left, 10);
  EXPECT_EQ(WindowRect(combo).top, 20);
  form.SetVisible(false);
}

}  // namespace
