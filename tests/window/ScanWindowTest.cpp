/*
 * Drives the scan through the window with the probe on one wire and sound off, so each wait is the
 * fixed 400. Hooks on the clock's sleeps post exit clicks and close requests at chosen waits. A
 * parameterised test instead fails one port call of a step and expects the scan to end at the
 * error box. Every test ends with both lines off.
 */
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
  // Set after Create, so the scan's waits already see sound off.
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
      // The close request has terminated the application, yet the window is still up and scanning.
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
  // Wire 12 is reached after 11 earlier steps of four port calls each, so its step's first call is
  // stepStart + 1.
  const std::uint64_t stepStart = box.Calls() + 11 * 4;
  // Unplugging after the call before makes call f.call find the box gone. For Unplugged that is
  // the second call, DtrOn, hence the same text.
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
  // The failing step never reaches a wait.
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

}  // namespace
