/*
 * Adapts a TBComPort, either owned or borrowed, to the tester's ControlLinePort; calls are
 * forwarded as they are, and reads are mapped from modem-status bits to tester signals.
 */
#include "portlines/ComPortLines.h"

namespace portlines {

ComPortLines::ComPortLines() : ComPortLines(std::make_unique<serial::TBComPort>()) {}

ComPortLines::ComPortLines(std::unique_ptr<serial::TBComPort> port)
    : owned_(std::move(port)), port_(*owned_) {}

ComPortLines::ComPortLines(serial::TBComPort& port) : port_(port) {}

tester::ModemSignals ComPortLines::ReadSignals() { return SignalsOf(port_.ModemStatus()); }

tester::ModemSignals SignalsOf(unsigned modem_status) {
  tester::ModemSignals signals = 0;
  if (modem_status & serial::kCtsOn) signals |= tester::kCTS;
  if (modem_status & serial::kDsrOn) signals |= tester::kDSR;
  if (modem_status & serial::kRingOn) signals |= tester::kRING;
  if (modem_status & serial::kRlsdOn) signals |= tester::kDCD;
  return signals;
}

}  // namespace portlines
