// Whether the program rests, as the framework's own loop, timers and boxes
// make it on every back end: resting until its window is up, awake while a
// timer runs, resting while a box is up and once the loop waits with nothing
// to run.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/app/Controls.h"
#include "platform/app/TForm.h"
#include "tests/platform/app/AppFixture.h"
#ifdef _WIN32
#include "tests/support/NativeInput_win.h"
#else
#include "tests/support/NativeInput_qt.h"
#endif

namespace {

struct RestCase {
  const char* name;
  bool timer;                 // the window starts one at its creation
  bool boxInTick;             // the first tick shows the error box
  std::vector<bool> changes;  // true: resting
};

void PrintTo(const RestCase& c, std::ostream* os) { *os << c.name; }

// Its timer ticks three times and stops.
class TickingForm : public app::TForm {
 public:
  explicit TickingForm(const RestCase& c) : case_(c) {}
  void DoCreate() override {
    SetBounds(100, 100, 300, 200);
    if (!case_.timer) return;
    timer.SetInterval(10);
    timer.OnTimer = [this] {
      if (++ticks == 1 && case_.boxInTick) app::Application->Dialogs().ShowError("t", "Ошибка.");
      if (ticks == 3) timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    timer.SetEnabled(true);  // a running timer enabled again runs once
  }

  app::TTimer timer;
  int ticks = 0;

 private:
  const RestCase& case_;
};

class Rests : public AppTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(Rests, UntilTheWindowIsUpWhileABoxIsUpAndWhenTheLoopWaitsWithNothingToRun) {
  const RestCase& c = GetParam();
  std::vector<bool> changes;
  bool wokeHidden = false;
  TickingForm* form = nullptr;
  app::RestWatch watch([&](bool resting) {
    changes.push_back(resting);
    if (!resting && !(form && form->Visible())) wokeHidden = true;
    // Resting with its timer stopped: only the system could end it now.
    if (resting && form && form->ticks == 3) application.Terminate();
  });
  form = application.CreateForm<TickingForm>(c);
  if (!c.timer) PostCloseRequest(form);
  // Should it never rest, the system's close request still ends the loop,
  // short of the rest the case expects.
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  std::thread guard([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return ended; })) PostCloseRequest(form);
  });
  application.Run();
  {
    const std::lock_guard lock(m);
    ended = true;
  }
  cv.notify_one();
  guard.join();
  EXPECT_EQ(changes, c.changes);
  EXPECT_FALSE(wokeHidden);
  EXPECT_EQ(dialogs.restingInBoxes, std::vector<bool>(c.boxInTick ? 1 : 0, true));
  EXPECT_EQ(application.MainForm(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Framework, Rests,
    ::testing::Values(RestCase{"TimerRuns", true, false, {true, false, true}},
                      RestCase{"BoxInATick", true, true, {true, false, true, false, true}},
                      RestCase{"NoTimer", false, false, {true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pumps until the program wakes, or a good many times over.
bool WakesWithin(app::TApplication& application, int pumps) {
  for (int i = 0; i < pumps && app::Resting(); ++i) {
    application.ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return !app::Resting();
}

// A window that is never drawn (opened minimised) is up all the same once
// its timer ticks.
TEST_F(AppTest, ATickWakesAWindowNeverDrawn) {
  app::TForm form;
  app::TTimer timer;
  timer.SetInterval(1);
  int ticks = 0;
  timer.OnTimer = [&] { ++ticks; };
  timer.SetEnabled(true);
  EXPECT_TRUE(app::Resting());
  EXPECT_TRUE(WakesWithin(application, 5000));
  EXPECT_GT(ticks, 0);
}

// The window's first drawing wakes it while its timer runs, long before
// the first tick.
TEST_F(AppTest, TheFirstDrawingWakesAWindowWithATimerRunning) {
  app::TForm form;
  form.SetBounds(100, 100, 300, 200);
  app::TTimer timer;
  timer.SetInterval(600'000);
  timer.SetEnabled(true);
  form.SetVisible(true);
  EXPECT_TRUE(WakesWithin(application, 5000));
}

// Each application starts resting, its window not yet up, whatever the one
// before it did.
TEST(ApplicationsInTurn, EachStartsRestingUntilItsWindowIsUp) {
  int argc = 1;
  char name[19] = "platform_app_tests";
  char* argv[2] = {name, nullptr};
  for (int turn = 0; turn < 2; ++turn) {
    SCOPED_TRACE(turn);
    app::TApplication application(argc, argv);
    app::TForm form;
    app::TTimer timer;
    timer.SetInterval(1);
    timer.SetEnabled(true);
    EXPECT_TRUE(app::Resting());
    EXPECT_TRUE(WakesWithin(application, 5000));
  }
}

}  // namespace
