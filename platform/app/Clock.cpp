#include "platform/app/Clock.h"

#include <chrono>

#include "platform/app/Signals.h"

namespace app {

namespace {

constexpr std::chrono::nanoseconds kAwake = std::chrono::milliseconds(2);

void (*beforeWaitEnds)() = nullptr;

class MachineClock final : public Clock {
 public:
  // A wait on the end request rather than a plain sleep: a sound may be
  // minutes long, and the system ending the program must not wait for it.
  void Sleep(unsigned ms) override {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(ms);
    bool wakeDue = false;  // set by each sleep, spent by the call
    while (EndSignal() == 0) {
      const nanoseconds left = deadline - steady_clock::now();
      // Also when the sleep overran the whole wait: the drawing comes all the same.
      if (left <= kAwake && wakeDue) {
        wakeDue = false;
        if (beforeWaitEnds != nullptr) beforeWaitEnds();
      }
      if (left <= 0ns) return;
      // A CPU that has gone idle for the wait wakes late, by a few ms on a
      // virtual machine, and all of it is added to the number's showing: the
      // last stretch is waited awake.
      if (left <= kAwake) continue;
      // Linux lets a poll end late by up to a thousandth of its length (0.6 ms
      // of a 600-ms sound); it is told to end short of the stretch by twice that.
      const nanoseconds asleep = left - kAwake;
      WaitForEndSignal(asleep - asleep / 500);
      wakeDue = true;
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

void SetBeforeWaitEnds(void (*hook)()) { beforeWaitEnds = hook; }

}  // namespace app
