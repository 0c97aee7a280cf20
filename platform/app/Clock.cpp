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
      const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
      if (left <= 0) return;
      WaitForEndSignal(static_cast<unsigned>(left));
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
