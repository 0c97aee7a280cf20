#pragma once

#include "platform/serial/TBComPort.h"

namespace lines {

// What the monitor and the adapter check drive: the outputs and one reading
// of the inputs, in the port component's own bits (serial::ModemStatus).
// A real adapter is a TBComPort; the simulated adapter is a LoopbackPort.
class LinePort {
 public:
  virtual ~LinePort() = default;
  virtual void Close() = 0;
  virtual void SetDTR(bool on) = 0;
  virtual void SetRTS(bool on) = 0;
  virtual unsigned ModemStatus() = 0;
};

// A TBComPort, which must outlive this, as the monitor drives it.
class ComPortLinePort final : public LinePort {
 public:
  explicit ComPortLinePort(serial::TBComPort& port) : port_(port) {}
  void Close() override { port_.Close(); }
  void SetDTR(bool on) override { port_.SetDTR(on); }
  void SetRTS(bool on) override { port_.SetRTS(on); }
  unsigned ModemStatus() override { return port_.ModemStatus(); }

 private:
  serial::TBComPort& port_;
};

}  // namespace lines
