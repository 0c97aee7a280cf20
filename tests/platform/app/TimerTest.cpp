// The start timer as the program uses it, through the framework's own API
// only, so that every back end's timer can be held to the same bound.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

#include "platform/app/Clock.h"
#include "platform/app/Controls.h"
#include "platform/app/TApplication.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Measured from just before each enabling, over several starts: a timer that
// may fire early does so only at some phases of the system's clock.
class Loop : public ::testing::Test {
 protected:
  int argc = 1;
  char name[19] = "platform_app_tests";
  char* argv[2] = {name, nullptr};
  app::TApplication application{argc, argv};
};

using TTimerTest = Loop;
using ClockTest = Loop;

TEST_F(TTimerTest, FirstTickNeverComesBeforeTheInterval) {
  for (int start = 0; start < 10; ++start) {
    std::this_thread::sleep_for(milliseconds(3 * start));
    app::TTimer timer;
    timer.SetInterval(200);
    Clock::duration firstTick{};
    bool ticked = false;
    const Clock::time_point enabled = Clock::now();
    timer.OnTimer = [&] {
      if (!ticked) firstTick = Clock::now() - enabled;
      ticked = true;
      timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    // A pause between pumps can only make the tick late, never early.
    while (!ticked) {
      application.ProcessMessages();
      std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_GE(firstTick, milliseconds(200))
        << "start " << start << ": " << std::chrono::duration<double, std::milli>(firstTick).count()
        << " ms";
  }
}

// The machine's wait handles no events: a tick due before it is handled by
// the next pump, not during the wait.
TEST_F(ClockTest, WaitHandlesNoEvents) {
  app::TTimer timer;
  timer.SetInterval(0);
  bool ticked = false;
  timer.OnTimer = [&] {
    ticked = true;
    timer.SetEnabled(false);
  };
  timer.SetEnabled(true);
  app::SystemClock().Sleep(30);
  EXPECT_FALSE(ticked);
  application.ProcessMessages();
  EXPECT_TRUE(ticked);
}

// A long wait is split so that it ends on time; the parts never add up to
// less than the wait asked for.
TEST_F(ClockTest, WaitIsNeverShort) {
  for (const unsigned ms : {1u, 2u, 3u, 7u, 40u, 250u}) {
    const Clock::time_point start = Clock::now();
    app::SystemClock().Sleep(ms);
    EXPECT_GE(Clock::now() - start, milliseconds(ms)) << ms << " ms";
  }
}

// Every wait that sleeps calls the back end once in its last stretch, so that
// the display is awake when the window draws after it; a wait too short to
// sleep calls nothing.
Clock::time_point lastCall;
int calls = 0;

TEST_F(ClockTest, BeforeAWaitEndsTheHookIsCalledOnce) {
  app::SetBeforeWaitEnds([] {
    ++calls;
    lastCall = Clock::now();
  });
  for (const auto& [ms, expected] : {std::pair{1u, 0}, {3u, 1}, {40u, 1}, {250u, 1}}) {
    calls = 0;
    const Clock::time_point start = Clock::now();
    app::SystemClock().Sleep(ms);
    EXPECT_EQ(calls, expected) << ms << " ms";
    if (calls > 0) {
      EXPECT_GE(lastCall - start, milliseconds(ms) - milliseconds(2)) << ms << " ms";
    }
  }
  app::SetBeforeWaitEnds(nullptr);
}

}  // namespace
