/*
 * Drives the selector with a DTR off-on pulse and reads the home marker and probe contact from the
 * port's input signals.
 */
#include "tester/ControlLinePort.h"

namespace tester {

void PulseSelector(ControlLinePort& port) {
  port.SetDTR(false);
  port.SetDTR(true);
}

bool HomeMarker(ControlLinePort& port) {
  if ((port.ReadSignals() & kDSR) == 0) return false;
  return (port.ReadSignals() & kDCD) != 0;
}

bool ProbeContact(ControlLinePort& port) { return (port.ReadSignals() & kCTS) != 0; }

}  // namespace tester
