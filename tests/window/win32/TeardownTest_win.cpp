// The order the window is taken down in on Win32: hidden, its system window
// destroyed (the controls' windows go with it), the controls themselves
// last-created-first with the player closed on the way, the timer, and the
// port last, so that the box's lines stay as the scan left them until
// everything else is gone.
#include <map>

#include "platform/media/win32/Calls_win.h"
#include "tests/support/WindowFixture.h"
#include "tests/window/TeardownLog.h"
#include "tests/window/win32/ImportHook_win.h"

namespace {

using app::win32::NativeWindow;
using TeardownWinTest = WindowTest;

TeardownLog* entriesLog = nullptr;
// Each control's font, which goes only with the control itself.
std::map<HGDIOBJ, std::string> fonts;
ImportHook* deleteObjectHook = nullptr;
WNDPROC formProc = nullptr;
bool hidden = false;

BOOL WINAPI LoggedDeleteObject(HGDIOBJ object) {
  if (auto it = fonts.find(object); it != fonts.end()) {
    entriesLog->push_back(it->second);
    fonts.erase(it);
  }
  return deleteObjectHook->Original<BOOL(WINAPI*)(HGDIOBJ)>()(object);
}

LRESULT CALLBACK WatchedFormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SHOWWINDOW && !wParam && !hidden) {
    hidden = true;
    entriesLog->push_back("hidden");
  }
  if (message == WM_NCDESTROY) entriesLog->push_back("system window destroyed");
  return ::CallWindowProcW(formProc, hwnd, message, wParam, lParam);
}

// A media layer that opens anything and tells when its device is closed.
MCIERROR WINAPI LoggedMci(MCIDEVICEID, UINT message, DWORD_PTR, DWORD_PTR parameters) {
  if (message == MCI_OPEN) reinterpret_cast<MCI_OPEN_PARMSW*>(parameters)->wDeviceID = 7;
  if (message == MCI_CLOSE) entriesLog->push_back("MediaPlayer1 closed");
  return 0;
}

TEST_F(TeardownWinTest, EndTakesTheWindowDownAndClosesThePortLast) {
  TeardownLog entries;
  entriesLog = &entries;
  fonts.clear();
  hidden = false;
  media::SetMciSendCommand(LoggedMci);
  ImportHook hook(::GetProcAddress(::GetModuleHandleW(L"gdi32.dll"), "DeleteObject"),
                  reinterpret_cast<FARPROC>(LoggedDeleteObject));
  ASSERT_GT(hook.Entries(), 0);
  deleteObjectHook = &hook;

  box.SetProbe(7);
  Create(std::make_unique<LoggedPort>(box, entries));
  state.SoundOn = false;
  // The tick's handler holds a farewell that goes with Timer1.
  form->Timer1->OnTimer = [farewell = std::make_shared<Farewell>(entries, "Timer1"),
                           tick = form->Timer1->OnTimer] { tick(); };
  const std::pair<const char*, const TControl*> controls[] = {
      {"Label2", form->Label2.get()}, {"ComboBox1", form->ComboBox1.get()},
      {"Panel2", form->Panel2.get()}, {"Label1", form->Label1.get()},
      {"Panel5", form->Panel5.get()}, {"Panel1", form->Panel1.get()}};
  clock.onSleep = [&](unsigned) {
    for (auto [name, control] : controls) fonts[control->Native().font] = name;
    ASSERT_EQ(fonts.size(), std::size(controls)) << "a font shared between controls";
    formProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        NativeWindow(*form), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchedFormProc)));
    // A sound still open when the program ends.
    form->MediaPlayer1->FileName = "7.wav";
    form->MediaPlayer1->Open();
    PostClick(form->Panel5.get());
  };
  Run();
  media::SetMciSendCommand(nullptr);
  deleteObjectHook = nullptr;
  EXPECT_EQ(entries, (TeardownLog{"hidden", "system window destroyed", "Panel1", "Panel5",
                                  "MediaPlayer1 closed", "Label1", "Panel2", "ComboBox1", "Label2",
                                  "Timer1", "BComPort1: DTR on, RTS on -> DTR off, RTS off"}));
  entriesLog = nullptr;
}

}  // namespace
