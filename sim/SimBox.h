#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tester/ControlLinePort.h"

namespace sim {

// What stands behind one name of the simulated machine's port list.
enum class PortKind {
  Box,      // the tester box's adapter
  Silent,   // a port with nothing on its lines
  Busy,     // held by another program
  Missing,  // listed, but gone by the time it is opened
};

struct DevicePort {
  std::string name;
  PortKind kind = PortKind::Silent;
};

// The port operations, as counted and as faults are aimed at them.
enum class Op { List, Select, Open, Close, SetDTR, SetRTS, Read };
inline constexpr std::size_t kOpCount = 7;

// A tester box and the machine's ports around it. The box's selector runs in
// a ring of `wires` positions; the home marker (DSR and DCD) shows on the last
// one, and CTS while the probe touches the position the selector stands on.
// A rising edge of DTR steps the selector, as on the real box.
class SimBox {
 public:
  explicit SimBox(unsigned wires = 12);

  unsigned Wires() const { return wires_; }
  // 1..Wires(); Wires() is the home position.
  unsigned Position() const { return position_; }
  void SetPosition(unsigned position);
  void SetProbe(std::optional<unsigned> wire);
  std::optional<unsigned> Probe() const;
  // A probe that touches several wires at once: they are shorted together,
  // or the probe lies across them.
  void SetProbes(std::vector<unsigned> wires) { probes_ = std::move(wires); }
  const std::vector<unsigned>& Probes() const { return probes_; }
  // The selector ignores the next rising edge / takes two steps on it.
  void MissNextPulse() { ++missPending_; }
  void ExtraNextPulse() { ++extraPending_; }
  // Every m-th rising edge is missed; 0 never.
  void SetMissEvery(unsigned m) { missEvery_ = m; }

  // The levels the box sees on its inputs.
  bool DTR() const { return dtr_; }
  bool RTS() const { return rts_; }
  std::string LineLevels() const;

  // The port list, in the order the machine gives it. Default: the box alone
  // on ttyUSB0.
  void SetPorts(std::vector<DevicePort> ports) { ports_ = std::move(ports); }
  const std::vector<DevicePort>& Ports() const { return ports_; }

  // The box's adapter pulled out (its port vanishes from the list) and back.
  void Unplug();
  void Plug() { plugged_ = true; }
  bool Plugged() const { return plugged_; }
  // Pulled out right after the k-th port call (1-based); 0 never.
  void UnplugAfterCall(std::uint64_t k) { unplugAfter_ = k; }
  // The k-th port call (1-based) fails as the port would; 0 never.
  void FailCall(std::uint64_t k) { failAt_ = k; }
  // Each port call takes this long, like a USB adapter's round trip.
  void SetCallCost(std::chrono::microseconds cost) { callCost_ = cost; }

  std::uint64_t Calls() const { return calls_; }
  std::uint64_t Calls(Op op) const { return perOp_[static_cast<std::size_t>(op)]; }
  // Every name an open was tried on, in order.
  const std::vector<std::string>& OpenAttempts() const { return openAttempts_; }
  // Called at the start of every port call, after counting it.
  std::function<void(Op)> OnCall;

 private:
  friend class SimPort;

  // Counts the call; throws when it is the one to fail.
  void Enter(Op op);
  void Leave();
  const DevicePort* Find(const std::string& name) const;
  void Edge();

  unsigned wires_;
  unsigned position_;
  std::vector<unsigned> probes_;
  unsigned missPending_ = 0;
  unsigned extraPending_ = 0;
  unsigned missEvery_ = 0;
  std::uint64_t edges_ = 0;
  bool dtr_ = false;
  bool rts_ = false;
  bool plugged_ = true;
  std::vector<DevicePort> ports_;
  std::uint64_t unplugAfter_ = 0;
  std::uint64_t failAt_ = 0;
  std::chrono::microseconds callCost_{0};
  std::uint64_t calls_ = 0;
  std::array<std::uint64_t, kOpCount> perOp_{};
  std::vector<std::string> openAttempts_;
};

// The program's side of the simulated machine: a port that can be opened on
// any of the box's listed names.
class SimPort final : public tester::ControlLinePort {
 public:
  explicit SimPort(SimBox& box) : box_(box) {}
  ~SimPort() override;

  const std::string& Port() const { return port_; }
  bool Connected() const { return open_; }

  void ListPorts(std::vector<std::string>& names) override;
  void SelectPort(const std::string& name) override;
  void Open() override;
  void Close() override;
  void SetDTR(bool on) override;
  void SetRTS(bool on) override;
  tester::ModemSignals ReadSignals() override;

 private:
  // The box's lines are ours only while its port is open and plugged in.
  bool OnBox() const;
  void Release();
  template <class F>
  auto Call(Op op, F&& body);

  SimBox& box_;
  std::string port_ = "COM2";
  bool open_ = false;
  PortKind openKind_ = PortKind::Silent;
};

}  // namespace sim
