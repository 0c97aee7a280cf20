// What the window's first showing does without on Win32: the media control
// layer, which waits for the first sound, icons told again to windows made
// with them, and an input method for a program that takes no typed text.
// clang-format off
#include <windows.h>
#include <imm.h>
// clang-format on

#include "platform/app/win32/IconImage_win.h"
#include "platform/media/TMediaPlayer.h"
#include "tests/support/WindowFixture.h"

namespace {

using app::win32::ApplicationWindow;
using app::win32::NativeWindow;
using FirstShowingWinTest = WindowTest;

bool MediaLayerLoaded() { return ::GetModuleHandleW(L"winmm.dll") != nullptr; }

TEST_F(FirstShowingWinTest, TheWindowComesUpAndScansWithoutTheMediaLayer) {
  if (MediaLayerLoaded()) GTEST_SKIP() << "an earlier test of this process played a sound";
  Create();
  bool scanning = false, loadedWhileScanning = true;
  onCall = [&] {
    if (scanning || !form->Visible() || state.CurrentWire == 0) return;
    scanning = true;
    loadedWhileScanning = MediaLayerLoaded();
    PostClick(form->Panel5.get());
  };
  Run();
  ASSERT_TRUE(scanning);
  EXPECT_FALSE(loadedWhileScanning);

  // The first sound brings it.
  media::TMediaPlayer player;
  player.FileName = "no such sound.wav";
  EXPECT_THROW(player.Open(), media::EMCIDeviceError);
  EXPECT_TRUE(MediaLayerLoaded());
}

int iconsTold = 0;

LRESULT CALLBACK CountIconsTold(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->message == WM_SETICON) ++iconsTold;
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// Under Wine every WM_SETICON makes the X side's pictures anew; the program's
// windows are made with its icon, through their classes, and the design's
// icon asks nothing more of them.
TEST_F(FirstShowingWinTest, TheProgramsIconIsTheWindowsFromTheirMaking) {
  iconsTold = 0;
  const HHOOK hook =
      ::SetWindowsHookExW(WH_CALLWNDPROC, CountIconsTold, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  Create();
  ::UnhookWindowsHookEx(hook);
  EXPECT_EQ(iconsTold, 0);
  const app::win32::IconImages& program = app::win32::ProgramImages();
  ASSERT_NE(program.smallIcon, nullptr);
  for (HWND hwnd : {NativeWindow(*form), ApplicationWindow()}) {
    EXPECT_EQ(::GetClassLongPtrW(hwnd, GCLP_HICONSM),
              reinterpret_cast<ULONG_PTR>(program.smallIcon));
    EXPECT_EQ(::GetClassLongPtrW(hwnd, GCLP_HICON), reinterpret_cast<ULONG_PTR>(program.bigIcon));
  }
}

// Under Wine an input method brings COM along at the window's first
// activation.
TEST_F(FirstShowingWinTest, TheWindowsAskForNoInputMethod) {
  Create();
  form->SetVisible(true);
  App().ProcessMessages();
  for (HWND hwnd : {NativeWindow(*form), ApplicationWindow()}) {
    EXPECT_EQ(::ImmGetDefaultIMEWnd(hwnd), nullptr);
    const HIMC context = ::ImmGetContext(hwnd);
    EXPECT_EQ(context, nullptr);
    if (context != nullptr) ::ImmReleaseContext(hwnd, context);
  }
  EXPECT_EQ(::GetModuleHandleW(L"ole32.dll"), nullptr);
}

}  // namespace
