#include <ostream>

#include "tests/support/WindowFixture.h"

namespace {

using ScanWindowTest = WindowTest;

struct Seen {
  bool numberVisible;
  std::string number;
};

TEST_F(ScanWindowTest, ProbeOnSevenShowsItOncePerTurnUntilExit) {
  box.SetProbe(7);
  Create();
  state.SoundOn = false;
  std::vector<Seen> seen;
  clock.onSleep = [&](unsigned) {
    seen.push_back({form->Panel2->Visible(), form->Panel2->Caption()});
    if (seen.size() == 3) PostClick(form->Panel5.get());
  };
  Run();
  EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{400, 400, 400}));
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.numberVisible);
    EXPECT_EQ(s.number, "7");
  }
  // The exit click during the third wait ends the scan after that step.
  EXPECT_EQ(box.Position(), 7u);
  EXPECT_EQ(App().MainForm(), nullptr);
  EXPECT_EQ(box.LineLevels(), "DTR off, RTS off");
}

TEST_F(ScanWindowTest, CloseRequestDuringTheScanWaitsForTheExitClick) {
  box.SetProbe(3);
  Create();
  state.SoundOn = false;
  bool stillScanning = false;
  clock.onSleep = [&](unsigned) {
    if (clock.sleeps.size() == 1) PostCloseRequest(form);
    if (clock.sleeps.size() == 2) {
      stillScanning = App().Terminated() && form->Visible();
      PostClick(form->Panel5.get());
    }
  };
  Run();
  EXPECT_TRUE(stillScanning);
  EXPECT_EQ(clock.sleeps.size(), 2u);
  EXPECT_EQ(box.LineLevels(), "DTR off, RTS off");
}

struct StepFault {
  const char* name;
  unsigned call;  // of the step, 1-based
  bool unplug;
  const char* text;
};

void PrintTo(const StepFault& c, std::ostream* os) { *os << c.name; }

class ScanFault : public WindowTest, public ::testing::WithParamInterface<StepFault> {};

// A step at home with a contact makes every kind of port call; whichever
// fails, the scan is over, the error box tells, and the window stays.
TEST_P(ScanFault, EndsTheScanWithTheErrorBoxAndTheWindowOpen) {
  const StepFault& f = GetParam();
  box.SetProbe(12);
  Create();
  const std::uint64_t stepStart = box.Calls() + 11 * 4;
  f.unplug ? box.UnplugAfterCall(stepStart + f.call - 1) : box.FailCall(stepStart + f.call);
  bool timerArmed = true;
  dialogs.onError = [&] {
    timerArmed = form->Timer1->Enabled();
    PostCloseRequest(form);
  };
  Run();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(dialogs.errors[0].text, f.text);
  EXPECT_TRUE(dialogs.errors[0].windowVisible);
  EXPECT_FALSE(timerArmed);
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(box.LineLevels(), "DTR off, RTS off");
}

INSTANTIATE_TEST_SUITE_P(
    EveryCall, ScanFault,
    ::testing::Values(StepFault{"DtrOff", 1, false, "Ошибка функции EscapeCommFunction."},
                      StepFault{"DtrOn", 2, false, "Ошибка функции EscapeCommFunction."},
                      StepFault{"ReadDsr", 3, false, "Ошибка функции GetCommModemStatus."},
                      StepFault{"ReadDcd", 4, false, "Ошибка функции GetCommModemStatus."},
                      StepFault{"ReadCts", 5, false, "Ошибка функции GetCommModemStatus."},
                      StepFault{"Unplugged", 2, true, "Ошибка функции EscapeCommFunction."}),
    [](const auto& info) { return std::string(info.param.name); });

// Only an announcement with sound writes the status again.
TEST_F(ScanWindowTest, WithSoundOffTheCountingErrorStays) {
  box.SetProbe(7);
  Create();
  state.SoundOn = false;
  box.MissNextPulse();  // the first step meets the marker on wire 1
  std::vector<std::string> status;
  clock.onSleep = [&](unsigned) {
    status.push_back(form->Label2->Caption());
    if (status.size() == 3) PostClick(form->Panel5.get());
  };
  Run();
  // The later turns met the marker where the count said.
  EXPECT_EQ(status, (std::vector<std::string>(3, "ош.счета")));
}

struct FailedState {
  const char* name;
  std::function<void(sim::SimBox&)> beforeCreate, afterCreate;
};

void PrintTo(const FailedState& c, std::ostream* os) { *os << c.name; }

class AfterAFailure : public WindowTest, public ::testing::WithParamInterface<FailedState> {};

// Nothing looks at the exit flag once the scan is over or never began: the
// exit control sets it and the program goes on; a close request ends it.
TEST_P(AfterAFailure, ExitDoesNothingAndACloseRequestEnds) {
  GetParam().beforeCreate(box);
  bool endingAfterExit = true, visibleAfterExit = false;
  // Looks once the click has been handled: input comes before a timer's tick.
  TTimer look;
  look.SetInterval(20);
  look.OnTimer = [&] {
    look.SetEnabled(false);
    EXPECT_TRUE(state.ExitRequested);
    endingAfterExit = App().Terminated();
    visibleAfterExit = Form1->Visible();
    PostCloseRequest(Form1);
  };
  dialogs.onError = [&] {
    PostClick(Form1->Panel5.get());
    look.SetEnabled(true);
  };
  Create();
  GetParam().afterCreate(box);
  Run();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_FALSE(endingAfterExit);
  EXPECT_TRUE(visibleAfterExit);
  EXPECT_EQ(App().MainForm(), nullptr);
  EXPECT_EQ(box.LineLevels(), "DTR off, RTS off");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AfterAFailure,
    ::testing::Values(FailedState{"AtStartUp", [](sim::SimBox& b) { b.FailCall(1); },
                                  [](sim::SimBox&) {}},
                      FailedState{"DuringTheScan", [](sim::SimBox&) {},
                                  [](sim::SimBox& b) { b.UnplugAfterCall(b.Calls() + 10); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
