#pragma once

#include <cstdint>

namespace tester {

// The whole run's memory of the tester. Zero at load; the search writes the
// count, the scan moves the current wire, the window's controls set the flags.
struct TesterState {
  std::uint8_t WireCount = 0;
  std::uint8_t CurrentWire = 0;
  bool SoundOn = false;
  bool ExitRequested = false;
};

// The one instance the program runs on.
extern TesterState Tester;

}  // namespace tester
