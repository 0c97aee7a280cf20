#include "tools/lines/LoopbackPort.h"

namespace lines {

LoopbackPort::LoopbackPort(sim::SimBox& box, PlugWiring wiring)
    : box_(box), port_(box), wiring_(wiring) {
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

unsigned LoopbackPort::ModemStatus() {
  port_.ReadSignals();  // for its failures: the box's own lines are not wired to the plug
  unsigned now = 0;
  if (Level(wiring_.dsr)) now |= serial::kDsrOn;
  if (Level(wiring_.dcd)) now |= serial::kRlsdOn;
  if (Level(wiring_.cts)) now |= serial::kCtsOn;
  if (ring) now |= serial::kRingOn;
  if (now == reported_) {
    readsSinceChange_ = 0;
  } else if (++readsSinceChange_ > wiring_.lagReads) {
    reported_ = now;
    readsSinceChange_ = 0;
  }
  return reported_;
}

}  // namespace lines
