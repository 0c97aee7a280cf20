// What the seam counts need of the clock and the window: a clock that only
// counts its sleeps, so that any wait in the search or the scan shows, and
// a window that shows nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/app/Clock.h"
#include "tester/Scan.h"

namespace bench {

struct CountingClock : app::Clock {
  void Sleep(unsigned ms) override {
    ++sleeps;
    sleptMs += ms;
  }
  long sleeps = 0;
  long sleptMs = 0;
};

struct QuietView : tester::TesterView {
  void PumpEvents() override {}
  void Wait(unsigned ms) override { app::Sleep(ms); }
  void SetStatus(const std::string&) override {}
  void ShowWireNumber(const std::string&) override {}
  void HideWireNumber() override {}
  void Announce(std::uint8_t) override {}
};

}  // namespace bench
