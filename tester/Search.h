#pragma once

#include <string>
#include <vector>

#include "tester/ControlLinePort.h"
#include "tester/TesterState.h"
#include "tester/TesterView.h"

namespace tester {

// Each port that does not answer within this many selector steps is given up.
inline constexpr int kSearchPulses = 256;
// The count gives up when no second home marker comes within this many steps.
inline constexpr int kCountPulses = 255;

// Tries the listed ports in order until one shows the home marker; that port
// is left open, every other one closed. `portNames` is rebuilt from the port
// list. A port that fails in any way is skipped silently; failing to list the
// ports, or to close a failed port, is thrown.
bool FindBox(ControlLinePort& port, std::vector<std::string>& portNames, TesterView& view);

// Pulses from the home marker to the next one and stores the distance as the
// wire count; without a second marker the count keeps its value. Port
// failures are thrown.
void CountWires(ControlLinePort& port, TesterState& state);

// The whole start-up search: find the box, then count its wires.
bool SearchAndCount(ControlLinePort& port, std::vector<std::string>& portNames, TesterState& state,
                    TesterView& view);

}  // namespace tester
