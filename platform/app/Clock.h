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

// Called once on the window's thread shortly before a wait of the machine's
// clock ends, if the wait slept at all: every wait is followed by drawing, and
// the back end wakes its display server with it while the wait still runs.
// nullptr for none.
void SetBeforeWaitEnds(void (*hook)());

}  // namespace app
