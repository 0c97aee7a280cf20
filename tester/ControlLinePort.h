#pragma once

#include <string>
#include <vector>

namespace tester {

// Inputs of the port as one reading returns them, as bits of a set.
enum ModemSignal : unsigned {
  kCTS = 1u << 0,
  kDSR = 1u << 1,
  kRING = 1u << 2,
  kDCD = 1u << 3,
};
using ModemSignals = unsigned;

// What the tester logic needs of a serial port. Every failure is thrown; the
// logic never looks at the message, it only lets it pass or gives up the port.
class ControlLinePort {
 public:
  virtual ~ControlLinePort() = default;

  // Replaces `names` with the machine's serial ports, sorted as text without
  // regard to case.
  virtual void ListPorts(std::vector<std::string>& names) = 0;
  // Names the port the next Open takes; refused while open.
  virtual void SelectPort(const std::string& name) = 0;
  virtual void Open() = 0;
  // Clears DTR and RTS and releases the port; nothing when closed. Releases
  // the port even when clearing the lines fails, then throws.
  virtual void Close() = 0;
  virtual void SetDTR(bool on) = 0;
  virtual void SetRTS(bool on) = 0;
  virtual ModemSignals ReadSignals() = 0;
};

// One step of the box's selector: DTR off, then on, back to back.
void PulseSelector(ControlLinePort& port);

// The selector stands at home while DSR and DCD are both asserted. DCD is read
// only when DSR is set, so a step off home costs one reading.
bool HomeMarker(ControlLinePort& port);

// The far-end probe touches the selected wire.
bool ProbeContact(ControlLinePort& port);

}  // namespace tester
