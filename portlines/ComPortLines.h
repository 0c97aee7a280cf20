#pragma once

#include <memory>

#include "platform/serial/TBComPort.h"
#include "tester/ControlLinePort.h"

namespace portlines {

// The serial-port component as the tester logic sees it: the port speaks its
// own modem-status bits, the tester its own signal set; this is the one place
// that knows both. The program's window and the line monitor drive a port
// through it alike.
class ComPortLines final : public tester::ControlLinePort {
 public:
  // Owns a port of its own (the program's BComPort1).
  ComPortLines();
  explicit ComPortLines(std::unique_ptr<serial::TBComPort> port);
  // Drives `port`, which must outlive this.
  explicit ComPortLines(serial::TBComPort& port);

  serial::TBComPort& Port() { return port_; }

  void ListPorts(std::vector<std::string>& names) override { port_.ListPorts(names); }
  void SelectPort(const std::string& name) override { port_.SetPort(name); }
  void Open() override { port_.Open(); }
  void Close() override { port_.Close(); }
  void SetDTR(bool on) override { port_.SetDTR(on); }
  void SetRTS(bool on) override { port_.SetRTS(on); }
  tester::ModemSignals ReadSignals() override;

 private:
  std::unique_ptr<serial::TBComPort> owned_;
  serial::TBComPort& port_;
};

// A port reading in the tester's terms.
tester::ModemSignals SignalsOf(unsigned modem_status);

}  // namespace portlines
