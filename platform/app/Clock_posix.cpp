#include <poll.h>

#include <chrono>

#include "platform/app/Clock.h"
#include "platform/app/Signals.h"

namespace app {

namespace {

class MachineClock final : public Clock {
 public:
  // A wait on the end-signal pipe rather than a plain sleep: a sound may be
  // minutes long, and the system ending the program must not wait for it.
  void Sleep(unsigned ms) override {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(ms);
    while (EndSignal() == 0) {
      const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
      if (left <= 0) return;
      pollfd pipe{EndSignalFd(), POLLIN, 0};  // a negative fd is ignored: a plain sleep
      ::poll(&pipe, 1, static_cast<int>(left));
    }
  }
};

}  // namespace

Clock& SystemClock() {
  static MachineClock clock;
  return clock;
}

}  // namespace app
