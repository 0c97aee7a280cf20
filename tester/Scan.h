#pragma once

#include "tester/ControlLinePort.h"
#include "tester/TesterState.h"
#include "tester/TesterView.h"

namespace tester {

// How long a touched wire's number stays up with sound off.
inline constexpr unsigned kShowMs = 400;

inline constexpr const char* kCountingError = "ош.счета";

// One step of the selector: advance, check the count at home, and show (and
// speak) the wire when the probe touches it. Port and sound failures are
// thrown and end the scan.
void ScanStep(ControlLinePort& port, TesterState& state, TesterView& view);

// Steps until the operator has asked for the end; the request is looked at
// only between steps.
void Scan(ControlLinePort& port, TesterState& state, TesterView& view);

}  // namespace tester
