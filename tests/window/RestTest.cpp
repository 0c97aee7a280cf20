// When the program rests (nothing can be announced until someone acts) and
// when it wakes, as the window's sound device sees it.
#include <QTimer>
#include <vector>

#include "platform/app/Resting.h"
#include "tests/support/WindowFixture.h"

namespace {

struct RestCase {
  const char* name;
  std::function<void(sim::SimBox&)> setUp;
  std::deque<MessageAnswer> answers;
  // Unplugs the box at the scan's first wait (the probe's notice on wire 3).
  bool unplugInScan;
  std::vector<bool> changes;  // true: resting
};

void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

class Rests : public WindowTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(Rests, WhileABoxIsUpOrTheLoopWaitsWithNothingToRun) {
  const RestCase& c = GetParam();
  c.setUp(box);
  dialogs.answers = c.answers;
  std::vector<bool> changes, restingInBoxes;
  dialogs.onAsk = [&] {
    restingInBoxes.push_back(Resting());
    box.Plug();
  };
  dialogs.onError = [&] { restingInBoxes.push_back(Resting()); };
  std::uint64_t calls = 0;
  if (c.unplugInScan) {
    box.SetProbe(3);
    clock.onSleep = [&](unsigned) { box.Unplug(); };
  } else {
    // Long enough for the scan to run with nothing to rest for.
    onCall = [&] {
      if (++calls == 20'000) state.ExitRequested = true;
    };
  }
  bool wokeHidden = false;
  bool woke = false;
  RestWatch watch([&](bool resting) {
    changes.push_back(resting);
    woke = woke || !resting;
    // Nothing the window's timer starts can run before the window is up.
    if (!resting && !(form && form->Visible())) wokeHidden = true;
  });
  // Once it rests with the window up, only the system can end it (a running
  // scan absorbs the request). A window that will wake is shown a little
  // before its first drawing wakes it: only a rest after the wake counts.
  const bool wakes = c.changes.size() > 1;
  bool closing = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (!closing && Resting() && form && form->Visible() && (woke || !wakes)) {
      closing = true;
      PostCloseRequest(form);
    }
  });
  closer.start(20);
  // Should it never rest, the test still ends.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [this] {
    ADD_FAILURE() << "still running";
    App().Terminate();
  });
  guard.start(10000);
  Create();
  Run();
  EXPECT_EQ(changes, c.changes);
  EXPECT_FALSE(wokeHidden);
  EXPECT_EQ(restingInBoxes,
            std::vector<bool>(dialogs.questions.size() + dialogs.errors.size(), true));
}

INSTANTIATE_TEST_SUITE_P(
    Program, Rests,
    ::testing::Values(
        // Resting until the window is up; then the scan keeps it awake,
        // announcements and their waits included.
        RestCase{"BoxFound", [](sim::SimBox&) {}, {}, false, {true, false}},
        // Still resting after the question, through the search, until
        // the window is up with its timer running.
        RestCase{"QuestionThenOk",
                 [](sim::SimBox& b) { b.Unplug(); },
                 {MessageAnswer::Ok},
                 false,
                 {true, false}},
        RestCase{"QuestionThenCancel",
                 [](sim::SimBox& b) { b.Unplug(); },
                 {MessageAnswer::Cancel},
                 false,
                 {true, false}},
        // After the error box the loop has nothing left to run.
        RestCase{"ScanFails", [](sim::SimBox&) {}, {}, true, {true, false, true, false, true}},
        // No timer was started: the window comes up with nothing to run.
        RestCase{"CreationFails", [](sim::SimBox& b) { b.FailCall(1); }, {}, false, {true}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
