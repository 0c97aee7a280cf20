/*
 * Tests the window's start-up against a simulated box. A found box puts the wire count in the
 * caption and enables Timer1. A missing box brings up the retry question, asked again for each OK
 * until Cancel, a search that finds a box plugged in meanwhile, or a question that cannot be
 * shown. A failing port call shows one error box before the window is visible, and leaves the
 * timer off. Create() does the start-up, and Run() then turns the message loop until the program
 * ends.
 */
#include <ostream>

#include "tester/Search.h"
#include "tests/support/WindowFixture.h"
#include "tests/tester/FakeView.h"

namespace {

using sim::Op;
using sim::PortKind;
using StartupTest = WindowTest;

// The fixture's box is plugged in by default, so the first search finds it and its 12 wires appear
// in the caption.
TEST_F(StartupTest, FoundBoxPutsTheCountInTheTitleAndArmsTheScan) {
  Create();
  EXPECT_EQ(form->Caption(), "Прозвонка кабеля из 12 проводников ");
  EXPECT_EQ(form->Panel2->Caption(), "");
  EXPECT_TRUE(form->Panel2->Visible());
  EXPECT_TRUE(state.SoundOn);
  EXPECT_EQ(state.CurrentWire, 0);
  EXPECT_FALSE(state.ExitRequested);
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_FALSE(form->Visible());  // shown only by the message loop
}

// One retry scenario: the answers are handed to the questions in order, and the expected counts
// and flags are checked after Create().
struct RetryCase {
  const char* name;
  std::vector<MessageAnswer> answers;
  bool plugAtFirstQuestion;
  std::size_t questions;
  bool found, exitRequested;
};

// Lets the test framework print a case by its name in failure messages.
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class Retry : public WindowTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(Retry, QuestionIsAskedUntilTheOperatorStops) {
  const RetryCase& c = GetParam();
  box.SetPorts({{"ttyS0", PortKind::Silent}, {"ttyUSB0", PortKind::Box}});
  box.Unplug();
  dialogs.answers.assign(c.answers.begin(), c.answers.end());
  // This runs while a question is up, so a box plugged in here is found by the search that follows
  // the OK.
  dialogs.onAsk = [&] {
    if (c.plugAtFirstQuestion) box.Plug();
  };
  Create();
  ASSERT_EQ(dialogs.questions.size(), c.questions);
  for (const auto& q : dialogs.questions) {
    EXPECT_EQ(q.caption, "Прозвонка кабеля");
    EXPECT_EQ(q.text, "Устройство не найдено или неработоспособно, проверьте устройство !");
    EXPECT_FALSE(q.windowVisible);
  }
  // Every search lists the ports afresh.
  EXPECT_EQ(box.Calls(Op::List), c.questions + (c.found ? 1 : 0));
  EXPECT_EQ(form->Caption(), c.found ? "Прозвонка кабеля из 12 проводников " : "Прозвонка кабеля.");
  EXPECT_EQ(state.ExitRequested, c.exitRequested);
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_TRUE(dialogs.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Retry,
    ::testing::Values(
        RetryCase{"Cancel", {MessageAnswer::Cancel}, false, 1, false, true},
        RetryCase{"OkOkCancel",
                  {MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Cancel},
                  false,
                  3,
                  false,
                  true},
        RetryCase{"OkFindsTheBoxPluggedMeanwhile", {MessageAnswer::Ok}, true, 1, true, false},
        // A box that cannot be shown leaves the answer at none: the scan
        // still starts, on the closed port.
        RetryCase{"NotShown", {MessageAnswer::None}, false, 1, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, CancelEndsTheProgramAtTheFirstTickWithTheLinesOff) {
  box.Unplug();
  // Cancel only sets ExitRequested, so Create() returns with the timer armed; the first tick then
  // ends the program before any scan step.
  Create();
  box.Plug();
  ASSERT_TRUE(state.ExitRequested);
  Run();
  EXPECT_EQ(box.Calls(Op::SetDTR), 0u);  // not a single scan step
  EXPECT_EQ(App().MainForm(), nullptr);
}

TEST_F(StartupTest, UnshownQuestionLetsTheScanFailOnTheClosedPort) {
  box.Unplug();
  dialogs.answers = {MessageAnswer::None};
  Create();
  // Posting a close request from the error box lets Run() end once the box is dismissed.
  dialogs.onError = [] { PostCloseRequest(Form1); };
  Run();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(dialogs.errors[0].text, "Ошибка функции EscapeCommFunction.");
}

// The port calls the search makes before the count starts, from a dry run of
// the search alone on a box like `box`.
std::uint64_t SearchCalls(const sim::SimBox& box) {
  // Runs the search on a fresh box with the same wires and counts its calls, so a fault can be
  // numbered past the search. CountFails uses this count plus 5.
  sim::SimBox dry(box.Wires());
  sim::SimPort port(dry);
  FakeView view;
  std::vector<std::string> names;
  EXPECT_TRUE(tester::FindBox(port, names, view));
  return dry.Calls();
}

struct FailureCase {
  const char* name;
  // Applied to the fixture's box before Create(), so it takes effect during start-up.
  std::function<void(sim::SimBox&)> fault;
  const char* text;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class StartupFailure : public WindowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailure, ShowsTheErrorBoxBeforeTheWindowWithItsStoredContents) {
  GetParam().fault(box);
  dialogs.onError = [] { PostCloseRequest(Form1); };
  Create();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(dialogs.errors[0].caption, "window_tests");
  EXPECT_EQ(dialogs.errors[0].text, GetParam().text);
  EXPECT_FALSE(dialogs.errors[0].windowVisible);
  EXPECT_EQ(form->Caption(), "Прозвонка кабеля.");
  EXPECT_EQ(form->Panel2->Caption(), "57");
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_TRUE(dialogs.questions.empty());
  // After the loop ends, both control lines must be off even though start-up failed.
  Run();  // the close request ends it
  EXPECT_FALSE(box.DTR());
  EXPECT_FALSE(box.RTS());
}

// FailCall(1) fails the very first call, which is the port listing and yields the registry error
// text.
INSTANTIATE_TEST_SUITE_P(
    Faults, StartupFailure,
    ::testing::Values(FailureCase{"ListFails", [](sim::SimBox& b) { b.FailCall(1); },
                                  "Ошибка обращения к системному реестру."},
                      // the adapter pulled out while its port is tried: the guard's close fails
                      FailureCase{"CloseInTheGuardFails",
                                  [](sim::SimBox& b) { b.UnplugAfterCall(5); },
                                  "Ошибка функции EscapeCommFunction."},
                      // a line call of the count, well after the search found the box
                      FailureCase{"CountFails",
                                  [](sim::SimBox& b) { b.FailCall(SearchCalls(b) + 5); },
                                  "Ошибка функции EscapeCommFunction."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
