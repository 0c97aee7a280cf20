/*
 * Simulates a loopback plug on a simulated box's first port. Each input reads back whichever box
 * output, or fixed level, the wiring names. A change is reported only once enough successive reads
 * have seen it.
 */
#include "LoopbackPort.h"

namespace lines_test {

LoopbackPort::LoopbackPort(sim::SimBox& box, Wiring wiring)
    : box_(box), port_(box), wiring_(wiring) {
  port_.SelectPort(box.Ports().front().name);
}

bool LoopbackPort::Level(Source source) const {
  switch (source) {
    case Source::kDTR: return box_.DTR();
    case Source::kRTS: return box_.RTS();
    case Source::kHeldOn: return true;
    case Source::kNothing: break;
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
  // A reading equal to the reported one resets the count, and any other must be seen on more than
  // lagReads reads in a row. With lagReads 3, the fourth differing read reports it.
  if (now == reported_) {
    readsSinceChange_ = 0;
  } else if (++readsSinceChange_ > wiring_.lagReads) {
    reported_ = now;
    readsSinceChange_ = 0;
  }
  return reported_;
}

}  // namespace lines_test
