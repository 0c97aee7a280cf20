// The start timer as the program uses it, through the framework's own API
// only, so that every back end's timer can be held to the same bound.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/app/Controls.h"
#include "platform/app/TApplication.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Measured from just before each enabling, over several starts: a timer that
// may fire early does so only at some phases of the system's clock.
TEST(TTimer, FirstTickNeverComesBeforeTheInterval) {
  int argc = 1;
  char name[] = "platform_app_tests";
  char* argv[] = {name, nullptr};
  app::TApplication application(argc, argv);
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

}  // namespace
