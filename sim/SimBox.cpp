/*
 * Simulates the tester box and the machine's serial ports. SimBox holds the shared state: selector
 * position, probed wires, line levels, port list, plug state and counters. SimPort plays the
 * program's port and changes that state. Each SimPort call runs through Call, which has Enter
 * count it, fire OnCall, sleep for the call cost and throw on the chosen call; Leave then runs
 * after the body, even when the body throws.
 */
#include "sim/SimBox.h"

#include <algorithm>
#include <thread>

#include "platform/serial/EComPort.h"

namespace sim {

namespace msg = serial::comport_messages;
using serial::ComPortError;
using serial::EComPort;

// At least one wire, so the modulo in SetPosition and Edge never divides by zero; the selector
// starts at home.
SimBox::SimBox(unsigned wires)
    : wires_(std::max(1u, wires)), position_(wires_), ports_{{"ttyUSB0", PortKind::Box}} {}

void SimBox::SetPosition(unsigned position) {
  // 0 means home, and larger values wrap; with 12 wires, 13 gives (12 % 12) + 1 = 1 and 24 gives
  // 12.
  position_ = position == 0 ? wires_ : (position - 1) % wires_ + 1;
}

void SimBox::SetProbe(std::optional<unsigned> wire) {
  probes_.clear();
  if (wire) probes_.push_back(*wire);
}

std::optional<unsigned> SimBox::Probe() const {
  if (probes_.empty()) return std::nullopt;
  return probes_.front();
}

std::string SimBox::LineLevels() const {
  return std::string("DTR ") + (dtr_ ? "on" : "off") + ", RTS " + (rts_ ? "on" : "off");
}

void SimBox::Unplug() {
  plugged_ = false;
  // Without the adapter the box's inputs fall.
  dtr_ = false;
  rts_ = false;
}

void SimBox::Enter(Op op) {
  ++calls_;
  ++perOp_[static_cast<std::size_t>(op)];
  if (OnCall) OnCall(op);
  if (callCost_.count() > 0) std::this_thread::sleep_for(callCost_);
  // The failure comes after counting and sleeping; failAt_ of 0 never matches, since calls_ is at
  // least 1 here.
  if (calls_ != failAt_) return;
  switch (op) {
    case Op::List:
      throw EComPort(ComPortError::kRegistry, msg::kRegistry);
    case Op::Select:
      throw EComPort(ComPortError::kPortOpen, msg::kPortOpen);
    case Op::Open:
      throw EComPort(ComPortError::kNoSuchPort, msg::kNoSuchPort);
    case Op::Read:
      throw EComPort(ComPortError::kModemStatus, msg::kModemStatus);
    case Op::Close:  // the port is released before the failure is told
    case Op::SetDTR:
    case Op::SetRTS:
      throw EComPort(ComPortError::kEscape, msg::kEscape);
  }
}

void SimBox::Leave() {
  if (unplugAfter_ != 0 && calls_ == unplugAfter_) Unplug();
}

const DevicePort* SimBox::Find(const std::string& name) const {
  auto it = std::find_if(ports_.begin(), ports_.end(),
                         [&](const DevicePort& p) { return p.name == name; });
  return it == ports_.end() ? nullptr : &*it;
}

void SimBox::Edge() {
  ++edges_;
  unsigned steps = 1;
  // A pending miss comes before the periodic miss, which comes before a pending extra step, so an
  // extra step waits for an edge that is not missed.
  if (missPending_ > 0) {
    --missPending_;
    steps = 0;
  } else if (missEvery_ != 0 && edges_ % missEvery_ == 0) {
    steps = 0;
  } else if (extraPending_ > 0) {
    --extraPending_;
    steps = 2;
  }
  // With 12 wires, one step from 12 gives (11 + 1) % 12 + 1 = 1, and two steps from 11 give (10 +
  // 2) % 12 + 1 = 1.
  position_ = (position_ - 1 + steps) % wires_ + 1;
}

// Runs a port call between the box's count and its unplug-after trigger, so
// that a call that throws still counts as made.
template <class F>
auto SimPort::Call(Op op, F&& body) {
  struct Guard {
    SimBox& box;
    ~Guard() { box.Leave(); }
  };
  box_.Enter(op);
  // The guard is made after Enter, so a fault thrown by Enter skips Leave, while a body that
  // throws still reaches it.
  Guard guard{box_};
  return body();
}

SimPort::~SimPort() {
  try {
    Close();
  } catch (...) {
    // The port is released either way; nobody is left to tell.
  }
}

bool SimPort::OnBox() const { return openKind_ == PortKind::Box && box_.plugged_; }

void SimPort::Release() {
  open_ = false;
  openKind_ = PortKind::Silent;
}

void SimPort::ListPorts(std::vector<std::string>& names) {
  Call(Op::List, [&] {
    names.clear();
    for (const DevicePort& p : box_.ports_) {
      if (p.kind == PortKind::Box && !box_.plugged_) continue;
      names.push_back(p.name);
    }
  });
}

void SimPort::SelectPort(const std::string& name) {
  Call(Op::Select, [&] {
    if (open_) throw EComPort(ComPortError::kPortOpen, msg::kPortOpen);
    port_ = name;
  });
}

void SimPort::Open() {
  if (open_) return;
  Call(Op::Open, [&] {
    box_.openAttempts_.push_back(port_);
    const DevicePort* p = box_.Find(port_);
    if (p == nullptr || p->kind == PortKind::Missing ||
        (p->kind == PortKind::Box && !box_.plugged_)) {
      throw EComPort(ComPortError::kNoSuchPort, msg::kNoSuchPort);
    }
    if (p->kind == PortKind::Busy) throw EComPort(ComPortError::kBusy, msg::kBusy);
    open_ = true;
    openKind_ = p->kind;
  });
}

void SimPort::Close() {
  if (!open_) return;
  // The releaser runs even when the call throws, so an injected fault or an unplugged box still
  // leaves the port closed.
  struct Releaser {
    SimPort& port;
    ~Releaser() { port.Release(); }
  } releaser{*this};
  Call(Op::Close, [&] {
    if (openKind_ == PortKind::Box) {
      if (!box_.plugged_) throw EComPort(ComPortError::kEscape, msg::kEscape);
      box_.dtr_ = false;
      box_.rts_ = false;
    }
  });
}

void SimPort::SetDTR(bool on) {
  Call(Op::SetDTR, [&] {
    if (!open_ || (openKind_ == PortKind::Box && !box_.plugged_))
      throw EComPort(ComPortError::kEscape, msg::kEscape);
    if (!OnBox()) return;
    // Only an off-to-on change steps the selector; setting DTR on again does nothing.
    bool rising = on && !box_.dtr_;
    box_.dtr_ = on;
    if (rising) box_.Edge();
  });
}

void SimPort::SetRTS(bool on) {
  Call(Op::SetRTS, [&] {
    if (!open_ || (openKind_ == PortKind::Box && !box_.plugged_))
      throw EComPort(ComPortError::kEscape, msg::kEscape);
    if (OnBox()) box_.rts_ = on;
  });
}

tester::ModemSignals SimPort::ReadSignals() {
  return Call(Op::Read, [&]() -> tester::ModemSignals {
    if (!open_ || (openKind_ == PortKind::Box && !box_.plugged_)) {
      throw EComPort(ComPortError::kModemStatus, msg::kModemStatus);
    }
    if (!OnBox()) return 0;
    tester::ModemSignals s = 0;
    // CTS shows when any probed wire is the current position, so a probe on the home wire gives
    // all three signals.
    if (box_.position_ == box_.wires_) s |= tester::kDSR | tester::kDCD;
    if (std::find(box_.probes_.begin(), box_.probes_.end(), box_.position_) != box_.probes_.end()) {
      s |= tester::kCTS;
    }
    return s;
  });
}

}  // namespace sim
