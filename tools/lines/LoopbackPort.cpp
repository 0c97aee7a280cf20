/*
 * Passes every call to a sim port, but answers ReadSignals from the plug wiring, delaying each
 * change by lagReads readings.
 */
#include "tools/lines/LoopbackPort.h"

namespace lines {

LoopbackPort::LoopbackPort(sim::SimBox& box, PlugWiring wiring)
    : box_(box), port_(box), wiring_(wiring) {
  // The box must list at least one port; the first one is used.
  port_.SelectPort(box.Ports().front().name);
}

bool LoopbackPort::Level(PlugSource source) const {
  switch (source) {
    case PlugSource::kDTR:
      return box_.DTR();
    case PlugSource::kRTS:
      return box_.RTS();
    case PlugSource::kHeldOn:
      return true;
    case PlugSource::kNothing:
      break;
  }
  return false;
}

tester::ModemSignals LoopbackPort::ReadSignals() {
  port_.ReadSignals();  // for its failures: the box's own lines are not wired to the plug
  tester::ModemSignals now = 0;
  if (Level(wiring_.dsr)) now |= tester::kDSR;
  if (Level(wiring_.dcd)) now |= tester::kDCD;
  if (Level(wiring_.cts)) now |= tester::kCTS;
  if (ring) now |= tester::kRING;
  // With lagReads 2, a new value is returned on the third differing read in a row. A read equal to
  // what is already reported resets the count.
  if (now == reported_) {
    readsSinceChange_ = 0;
  } else if (++readsSinceChange_ > wiring_.lagReads) {
    reported_ = now;
    readsSinceChange_ = 0;
  }
  return reported_;
}

}  // namespace lines
