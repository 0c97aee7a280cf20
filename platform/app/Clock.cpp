#include "platform/app/Clock.h"

#include <chrono>

#include "platform/app/Signals.h"

namespace app {

namespace {

class MachineClock final : public Clock {
 public:
  // A wait on the end request rather than a plain sleep: a sound may be
  // minutes long, and the system ending the program must not wait for it.
  void Sleep(unsigned ms) override {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(ms);
    while (EndSignal() == 0) {
      const nanoseconds left = deadline - steady_clock::now();
      if (left <= 0ns) return;
      // Linux lets a poll end late by up to a thousandth of its length (0.6 ms
      // of a 600-ms sound, all of it added to the number's showing). A long
      // wait stops short by twice that, and the rest is waited apart, where
      // the slack is some 50 us.
      WaitForEndSignal(left > 2ms ? left - left / 500 : left);
    }
  }
};

Clock* current = nullptr;

}  // namespace

Clock& SystemClock() {
  static MachineClock clock;
  return clock;
}

Clock& CurrentClock() { return current ? *current : SystemClock(); }

void SetCurrentClock(Clock* clock) { current = clock; }

}  // namespace app
