// The loop, the close request, the timer, the title and the system's message
// boxes on Win32.
#include <chrono>
#include <string>
#include <vector>

#include "platform/app/Controls.h"
#include "platform/app/TForm.h"
#include "platform/app/win32/Native_win.h"
#include "platform/win32/Text_win.h"
#include "tests/platform/app/AppFixture.h"
#include "tests/support/NativeInput_win.h"

namespace {

using app::win32::ApplicationWindow;
using app::win32::NativeWindow;
using LoopWinTest = AppTest;

TEST_F(LoopWinTest, CloseRequestTerminatesWithoutHidingTheWindow) {
  app::TForm* form = application.CreateForm<app::TForm>();
  form->SetVisible(true);
  ASSERT_TRUE(::IsWindowVisible(ApplicationWindow()));  // its task-bar button
  PostCloseRequest(form);
  application.ProcessMessages();
  EXPECT_TRUE(application.Terminated());
  EXPECT_TRUE(::IsWindowVisible(NativeWindow(*form)));
  EXPECT_TRUE(::IsWindowVisible(ApplicationWindow()));
}

TEST_F(LoopWinTest, ApplicationTitleIsTheProgramFileName) {
  wchar_t title[64] = {};
  ::GetWindowTextW(ApplicationWindow(), title, 64);
  EXPECT_EQ(wintext::Utf8(title), "platform_app_tests");
  EXPECT_EQ(application.Title(), "platform_app_tests");
}

TEST_F(LoopWinTest, FirstTickComesNoSoonerThanTheInterval) {
  using Clock = std::chrono::steady_clock;
  app::TTimer timer;
  timer.SetInterval(200);
  // The handler sees each tick a little after the timer took it, by more
  // or less each time; the second is timed from the start of the pump that
  // brought the first, which is no later than the moment the timer took it.
  std::vector<Clock::time_point> ticks;
  Clock::time_point pump, firstBroughtBy;
  timer.OnTimer = [&] {
    ticks.push_back(Clock::now());
    if (ticks.size() == 1) firstBroughtBy = pump;
    if (ticks.size() == 2) timer.SetEnabled(false);
  };
  const Clock::time_point start = Clock::now();
  timer.SetEnabled(true);
  // A tick the system delivers early, as it may by its own granularity.
  ::PostMessageW(app::win32::TimerWindow(), WM_TIMER, app::win32::TimerId(timer), 0);
  while (timer.Enabled()) {
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    pump = Clock::now();
    application.ProcessMessages();
  }
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_GE(ticks[0] - start, std::chrono::milliseconds(200));
  EXPECT_GE(ticks[1] - firstBroughtBy, std::chrono::milliseconds(200));
}

// --- The system's message boxes, answered from a timer in their own loop ---

struct BoxSeen {
  bool found = false;
  std::string caption, text;
  HWND owner = nullptr;
  bool formEnabled = true;
  bool iconShown = false;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM param) {
  wchar_t name[16] = {};
  ::GetClassNameW(hwnd, name, 16);
  if (std::wstring(name) != L"#32770" || !::IsWindowVisible(hwnd)) return TRUE;
  *reinterpret_cast<HWND*>(param) = hwnd;
  return FALSE;
}

BOOL CALLBACK FindIcon(HWND hwnd, LPARAM param) {
  wchar_t name[16] = {};
  ::GetClassNameW(hwnd, name, 16);
  const LONG style = ::GetWindowLongW(hwnd, GWL_STYLE);
  if (_wcsicmp(name, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON && (style & WS_VISIBLE) &&
      ::SendMessageW(hwnd, STM_GETICON, 0, 0) != 0)
    *reinterpret_cast<bool*>(param) = true;
  return TRUE;
}

std::string TextOf(HWND hwnd) {
  wchar_t text[256] = {};
  ::GetWindowTextW(hwnd, text, 256);
  return wintext::Utf8(text);
}

BoxSeen seen;
HWND watchedForm = nullptr;
WPARAM answerWith = IDOK;

// Looks at the box that is up and presses a button of it.
void CALLBACK LookAndAnswer(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
  if (box == nullptr) return;
  ::KillTimer(nullptr, id);
  seen.found = true;
  seen.caption = TextOf(box);
  seen.text = TextOf(::GetDlgItem(box, 0xFFFF));  // the box's message
  seen.owner = ::GetWindow(box, GW_OWNER);
  seen.formEnabled = watchedForm != nullptr && ::IsWindowEnabled(watchedForm);
  ::EnumChildWindows(box, FindIcon, reinterpret_cast<LPARAM>(&seen.iconShown));
  ::PostMessageW(box, WM_COMMAND, answerWith, 0);
}

class ScreenBoxes : public AppTest {
 protected:
  void SetUp() override {
    seen = {};
    watchedForm = nullptr;
    ::SetTimer(nullptr, 0, 50, LookAndAnswer);
  }
};

TEST_F(ScreenBoxes, ErrorBoxIsTheApplicationsAndDisablesTheWindow) {
  app::TForm* form = application.CreateForm<app::TForm>();
  form->SetVisible(true);
  watchedForm = NativeWindow(*form);
  app::ScreenDialogs().ShowError(application.Title(), "Ошибка обращения к системному реестру.");
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, "platform_app_tests");
  EXPECT_EQ(seen.text, "Ошибка обращения к системному реестру.");
  EXPECT_EQ(seen.owner, ApplicationWindow());
  EXPECT_FALSE(seen.formEnabled);
  EXPECT_TRUE(seen.iconShown);
  EXPECT_TRUE(::IsWindowEnabled(watchedForm));  // given back after OK
}

TEST_F(ScreenBoxes, QuestionHasNoOwnerAndNoIcon) {
  for (auto [button, answer] :
       {std::pair{IDOK, app::MessageAnswer::Ok}, std::pair{IDCANCEL, app::MessageAnswer::Cancel}}) {
    seen = {};
    answerWith = static_cast<WPARAM>(button);
    ::SetTimer(nullptr, 0, 50, LookAndAnswer);
    EXPECT_EQ(app::ScreenDialogs().AskOkCancel("Текст вопроса", "Прозвонка кабеля"), answer);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, "Прозвонка кабеля");
    EXPECT_EQ(seen.text, "Текст вопроса");
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_FALSE(seen.iconShown);
  }
  answerWith = IDOK;
}

}  // namespace
