// The simulated port fails as the real component does, kind and message
// alike: the line monitor and the program act on the kind, on either port.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/serial/EComPort.h"
#include "sim/SimBox.h"
#include "tests/platform/serial/FailureKinds.h"

namespace {

namespace msg = serial::comport_messages;
using sim::Op;

// Runs the action and returns the message of the port failure it throws, or an empty string when
// nothing is thrown; any other exception leaves the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const serial::EComPort& e) {
    return serial_test::MessageOf(e);
  }
  return "";
}

// One case: the call made to fail, the operation whose count is checked afterwards, and the
// message the real port gives for that failure.
struct FailedCall {
  const char* label;
  Op op;
  std::function<void(sim::SimPort&)> call;
  const char* message;
};

TEST(SimPortFailure, EachCallMadeToFailFailsAsThePortWould) {
  const FailedCall cases[] = {
      {"list", Op::List,
       [](sim::SimPort& p) {
         std::vector<std::string> n;
         p.ListPorts(n);
       },
       msg::kRegistry},
      {"select", Op::Select, [](sim::SimPort& p) { p.SelectPort("ttyUSB0"); }, msg::kPortOpen},
      {"open", Op::Open, [](sim::SimPort& p) { p.Open(); }, msg::kNoSuchPort},
      {"close", Op::Close, [](sim::SimPort& p) { p.Close(); }, msg::kEscape},
      {"dtr", Op::SetDTR, [](sim::SimPort& p) { p.SetDTR(true); }, msg::kEscape},
      {"rts", Op::SetRTS, [](sim::SimPort& p) { p.SetRTS(true); }, msg::kEscape},
      {"read", Op::Read, [](sim::SimPort& p) { p.ReadSignals(); }, msg::kModemStatus},
  };
  for (const FailedCall& c : cases) {
    sim::SimBox box;
    sim::SimPort port(box);
    port.SelectPort("ttyUSB0");
    // The open case keeps the port closed so its own Open is the one that fails; every other call
    // needs a port already open.
    if (c.op != Op::Open) port.Open();
    // Fails the next counted call only, so the setup's select and open above go through.
    box.FailCall(box.Calls() + 1);
    EXPECT_EQ(ErrorOf([&] { c.call(port); }), c.message) << c.label;
    // Select counts twice, the setup's and the failing one; every other operation counts only the
    // failing call.
    EXPECT_EQ(box.Calls(c.op), c.op == Op::Select ? 2u : 1u) << c.label;
  }
}

TEST(SimPortFailure, PortsThatCannotBeHadAndAPulledAdapterFailAsThePortWould) {
  sim::SimBox box;
  box.SetPorts({{"ttyS1", sim::PortKind::Busy},
                {"ttyS2", sim::PortKind::Missing},
                {"ttyUSB0", sim::PortKind::Box}});
  sim::SimPort port(box);
  port.SelectPort("ttyS1");
  EXPECT_EQ(ErrorOf([&] { port.Open(); }), msg::kBusy);
  port.SelectPort("ttyS2");
  EXPECT_EQ(ErrorOf([&] { port.Open(); }), msg::kNoSuchPort);
  port.SelectPort("ttyUSB0");
  port.Open();
  // Selecting while a port is open fails even for the same name.
  EXPECT_EQ(ErrorOf([&] { port.SelectPort("ttyUSB0"); }), msg::kPortOpen);
  box.Unplug();
  EXPECT_EQ(ErrorOf([&] { port.SetDTR(true); }), msg::kEscape);
  EXPECT_EQ(ErrorOf([&] { port.SetRTS(true); }), msg::kEscape);
  EXPECT_EQ(ErrorOf([&] { port.ReadSignals(); }), msg::kModemStatus);
  // Close fails after the adapter is pulled, yet the port still ends disconnected.
  EXPECT_EQ(ErrorOf([&] { port.Close(); }), msg::kEscape);
  EXPECT_FALSE(port.Connected());
}

}  // namespace
