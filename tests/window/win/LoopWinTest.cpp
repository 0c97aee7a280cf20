// The message loop, the close requests, the timer, the teardown and the
// system's message boxes on Win32.
#include <chrono>
#include <ostream>
#include <string>

#include "platform/win32/Text_win.h"
#include "tests/support/WindowFixture.h"

namespace {

using app::win32::ApplicationWindow;
using app::win32::NativeWindow;
using sim::Op;
using LoopWinTest = WindowTest;

// The ways the system asks the program to end, besides its own exit control.
struct EndRequest {
  const char* name;
  void (*post)(const TForm*);
};

void PrintTo(const EndRequest& r, std::ostream* os) { *os << r.name; }

const EndRequest kEndRequests[] = {
    {"WindowClose", [](const TForm* form) { PostCloseRequest(form); }},
    // The task bar's Close on the button the application window carries.
    {"TaskBarClose",
     [](const TForm*) { ::PostMessageW(ApplicationWindow(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"Quit", [](const TForm*) { ::PostQuitMessage(0); }},
};

class EndRequestTest : public WindowTest, public ::testing::WithParamInterface<EndRequest> {};

// The scan's pumps only mark the end; the window stays and the scan goes on
// until the exit control.
TEST_P(EndRequestTest, DuringTheScanOnlyMarksTheEnd) {
  box.SetProbe(3);
  Create();
  state.SoundOn = false;
  bool markedButShown = false;
  clock.onSleep = [&](unsigned) {
    if (clock.sleeps.size() == 1) GetParam().post(form);
    if (clock.sleeps.size() == 2) {
      markedButShown = App().Terminated() && ::IsWindowVisible(NativeWindow(*form));
      PostClick(form->Panel5.get());
    }
  };
  Run();
  EXPECT_TRUE(markedButShown);
  EXPECT_EQ(clock.sleeps.size(), 2u);
  EXPECT_EQ(App().MainForm(), nullptr);
  EXPECT_EQ(box.LineLevels(), "DTR off, RTS off");
}

// With no scan running (after a failure at start-up) the request ends the
// program, the port closed.
TEST_P(EndRequestTest, WithoutAScanEndsTheProgram) {
  box.FailCall(1);
  const EndRequest request = GetParam();
  dialogs.onError = [request] { request.post(Form1); };
  Create();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  Run();
  EXPECT_EQ(App().MainForm(), nullptr);
  EXPECT_FALSE(::IsWindowVisible(ApplicationWindow()));
}

INSTANTIATE_TEST_SUITE_P(Requests, EndRequestTest, ::testing::ValuesIn(kEndRequests),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoopWinTest, CloseRequestTerminatesWithoutHidingTheWindow) {
  box.FailCall(1);
  Create();
  form->SetVisible(true);
  ASSERT_TRUE(::IsWindowVisible(ApplicationWindow()));  // its task-bar button
  PostCloseRequest(form);
  App().ProcessMessages();
  EXPECT_TRUE(App().Terminated());
  EXPECT_TRUE(::IsWindowVisible(NativeWindow(*form)));
  EXPECT_TRUE(::IsWindowVisible(ApplicationWindow()));
}

TEST_F(LoopWinTest, ApplicationTitleIsTheProgramFileName) {
  wchar_t title[64] = {};
  ::GetWindowTextW(ApplicationWindow(), title, 64);
  EXPECT_EQ(wintext::Utf8(title), "window_tests");
  EXPECT_EQ(App().Title(), "window_tests");
}

TEST_F(LoopWinTest, FirstTickComesNoSoonerThanTheInterval) {
  using Clock = std::chrono::steady_clock;
  TTimer timer;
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
    App().ProcessMessages();
  }
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_GE(ticks[0] - start, std::chrono::milliseconds(200));
  EXPECT_GE(ticks[1] - firstBroughtBy, std::chrono::milliseconds(200));
}

// Hidden, its system window destroyed with every control's, before the port
// closes for the last time.
TEST_F(LoopWinTest, WindowGoesDownBeforeThePortCloses) {
  Create();
  state.ExitRequested = true;  // the first tick ends the program, the port still open
  std::vector<HWND> windows{NativeWindow(*form)};
  for (const TControl* c : {static_cast<const TControl*>(form->Label2.get()),
                            static_cast<const TControl*>(form->ComboBox1.get()),
                            static_cast<const TControl*>(form->Panel2.get()),
                            static_cast<const TControl*>(form->Label1.get()),
                            static_cast<const TControl*>(form->Panel5.get()),
                            static_cast<const TControl*>(form->Panel1.get())})
    windows.push_back(app::win32::MadeWindow(*c));
  int lastCloses = 0;
  bool windowsGone = true, buttonGone = true;
  box.OnCall = [&](Op op) {
    if (op != Op::Close || !App().Terminated()) return;
    ++lastCloses;
    for (HWND hwnd : windows) windowsGone = windowsGone && !::IsWindow(hwnd);
    buttonGone = !::IsWindowVisible(ApplicationWindow());
  };
  Run();
  EXPECT_EQ(lastCloses, 1);
  EXPECT_TRUE(windowsGone);
  EXPECT_TRUE(buttonGone);
}

// The end of the session ends the program in order: at once when no handler
// runs, at the end of the scan's step when it does (the session waits).
TEST_F(LoopWinTest, SessionEndTakesTheWindowDownInOrder) {
  box.FailCall(1);
  Create();
  form->SetVisible(true);
  EXPECT_TRUE(::SendMessageW(ApplicationWindow(), WM_QUERYENDSESSION, 0, 0));
  EXPECT_EQ(App().MainForm(), nullptr);
  EXPECT_EQ(box.LineLevels(), "DTR off, RTS off");
}

TEST_F(LoopWinTest, SessionEndDuringTheScanEndsItAtTheEndOfTheStep) {
  box.SetProbe(3);
  Create();
  state.SoundOn = false;
  LRESULT answer = TRUE;
  clock.onSleep = [&](unsigned) {
    if (clock.sleeps.size() == 1)
      answer = ::SendMessageW(ApplicationWindow(), WM_QUERYENDSESSION, 0, 0);
  };
  Run();
  EXPECT_FALSE(answer);
  EXPECT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(box.LineLevels(), "DTR off, RTS off");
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

class ScreenBoxes : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    seen = {};
    watchedForm = nullptr;
    ::SetTimer(nullptr, 0, 50, LookAndAnswer);
  }
};

TEST_F(ScreenBoxes, ErrorBoxIsTheApplicationsAndDisablesTheWindow) {
  box.FailCall(1);
  dialogs.onError = nullptr;
  Create();
  form->SetVisible(true);
  watchedForm = NativeWindow(*form);
  ScreenDialogs().ShowError(App().Title(), "Ошибка обращения к системному реестру.");
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.caption, "window_tests");
  EXPECT_EQ(seen.text, "Ошибка обращения к системному реестру.");
  EXPECT_EQ(seen.owner, ApplicationWindow());
  EXPECT_FALSE(seen.formEnabled);
  EXPECT_TRUE(seen.iconShown);
  EXPECT_TRUE(::IsWindowEnabled(watchedForm));  // given back after OK
}

TEST_F(ScreenBoxes, RetryQuestionHasNoOwnerAndNoIcon) {
  for (auto [button, answer] :
       {std::pair{IDOK, MessageAnswer::Ok}, std::pair{IDCANCEL, MessageAnswer::Cancel}}) {
    seen = {};
    answerWith = static_cast<WPARAM>(button);
    ::SetTimer(nullptr, 0, 50, LookAndAnswer);
    EXPECT_EQ(ScreenDialogs().AskOkCancel(unit1::kRetryText, unit1::kRetryTitle), answer);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, "Прозвонка кабеля");
    EXPECT_EQ(seen.text, unit1::kRetryText);
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_FALSE(seen.iconShown);
  }
  answerWith = IDOK;
}

}  // namespace
