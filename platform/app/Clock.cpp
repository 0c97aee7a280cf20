#include "platform/app/Clock.h"

#include <chrono>
#include <thread>

namespace {

class MachineClock final : public Clock {
 public:
  void Sleep(unsigned ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  std::uint64_t NowMs() override {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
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
