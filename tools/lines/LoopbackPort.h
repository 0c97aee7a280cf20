#pragma once

#include <string>
#include <vector>

#include "sim/SimBox.h"
#include "tester/ControlLinePort.h"

namespace lines {

// What reaches an input through the plug and the adapter.
enum class PlugSource {
  kDTR,
  kRTS,
  kNothing,  // the adapter does not carry the line, or the plug lacks the link
  kHeldOn,   // the adapter ties the input on
};

struct PlugWiring {
  PlugSource dsr = PlugSource::kDTR;
  PlugSource dcd = PlugSource::kDTR;
  PlugSource cts = PlugSource::kRTS;
  // A changed input is reported only at this many-th reading after the
  // change, as a USB adapter reports it a little later.
  unsigned lagReads = 0;
};

// The simulated box's adapter with a loopback plug where the box's cable
// would go: each input shows what the plug and the adapter give it. Every
// call is the sim port's own, with its failures and unplugging; only the
// inputs come from the plug instead of the box. It lets the monitor be
// tried, and tested, without an adapter.
class LoopbackPort final : public tester::ControlLinePort {
 public:
  explicit LoopbackPort(sim::SimBox& box, PlugWiring wiring = {});

  // The box's side of RING, which no plug drives (a ringing modem would).
  bool ring = false;

  void ListPorts(std::vector<std::string>& names) override { port_.ListPorts(names); }
  void SelectPort(const std::string& name) override { port_.SelectPort(name); }
  void Open() override { port_.Open(); }
  void Close() override { port_.Close(); }
  void SetDTR(bool on) override { port_.SetDTR(on); }
  void SetRTS(bool on) override { port_.SetRTS(on); }
  tester::ModemSignals ReadSignals() override;

 private:
  bool Level(PlugSource source) const;

  sim::SimBox& box_;
  sim::SimPort port_;
  PlugWiring wiring_;
  tester::ModemSignals reported_ = 0;
  unsigned readsSinceChange_ = 0;
};

}  // namespace lines
