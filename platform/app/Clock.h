#pragma once

namespace app {

// Blocking waits of the one thread. Tests put a virtual clock in its place so
// that 400 ms waits cost nothing and can be measured exactly.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Sleep(unsigned ms) = 0;
};

// The machine's clock.
Clock& SystemClock();

// The clock the program's waits go through; SystemClock() unless replaced.
Clock& CurrentClock();
void SetCurrentClock(Clock* clock);  // nullptr restores the machine's clock

inline void Sleep(unsigned ms) { CurrentClock().Sleep(ms); }

}  // namespace app
