// The program's end on Win32: the close requests during and without a scan,
// the teardown, the session's end.
#include <ostream>
#include <string>

#include "tests/support/WindowFixture.h"

namespace {

using app::win32::ApplicationWindow;
using app::win32::NativeWindow;
using sim::Op;
using EndWinTest = WindowTest;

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

// Hidden, its system window destroyed with every control's, before the port
// closes for the last time.
TEST_F(EndWinTest, WindowGoesDownBeforeThePortCloses) {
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
TEST_F(EndWinTest, SessionEndTakesTheWindowDownInOrder) {
  box.FailCall(1);
  Create();
  form->SetVisible(true);
  EXPECT_TRUE(::SendMessageW(ApplicationWindow(), WM_QUERYENDSESSION, 0, 0));
  EXPECT_EQ(App().MainForm(), nullptr);
  EXPECT_EQ(box.LineLevels(), "DTR off, RTS off");
}

TEST_F(EndWinTest, SessionEndDuringTheScanEndsItAtTheEndOfTheStep) {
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

}  // namespace
