/*
 * Checks that the demo's options set a simulated box up as asked and fall back to defaults.
 * Nonsense is refused with a one-line invalid_argument, and typed commands move the probe and plug
 * or unplug the adapter.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "demo/DemoOptions.h"

namespace {

using Args = std::vector<std::string>;

TEST(DemoOptions, SetsTheBoxUpAsAsked) {
  const demo::Options o = demo::ParseOptions(
      {"--wires", "20", "--start", "5", "--probe", "7", "--ports", "ttyS0,ttyS1,ttyUSB0",
       "--box-on", "ttyUSB0", "--busy", "ttyS1", "--miss-every", "9", "--call-us", "0"});
  sim::SimBox box(o.wires);
  demo::Apply(o, box);
  EXPECT_EQ(box.Wires(), 20u);
  EXPECT_EQ(box.Position(), 5u);
  EXPECT_EQ(box.Probe(), 7u);
  ASSERT_EQ(box.Ports().size(), 3u);
  // Of ttyS0, ttyS1 and ttyUSB0, the port named neither for the box nor as busy is expected to be
  // silent.
  EXPECT_EQ(box.Ports()[0].kind, sim::PortKind::Silent);
  EXPECT_EQ(box.Ports()[1].kind, sim::PortKind::Busy);
  EXPECT_EQ(box.Ports()[2].kind, sim::PortKind::Box);
  EXPECT_TRUE(box.Plugged());
}

TEST(DemoOptions, DefaultsToTwelveWiresAtHomeWithTheBoxPluggedIn) {
  sim::SimBox box(3);
  demo::Apply(demo::ParseOptions({}), box);
  // With no options the selector must stand at the wire count (home), with no probe and the
  // adapter plugged in.
  EXPECT_EQ(box.Position(), box.Wires());
  EXPECT_FALSE(box.Probe().has_value());
  EXPECT_TRUE(box.Plugged());
  EXPECT_EQ(demo::ParseOptions({}).wires, 12u);
  // --no-box still leaves a port list.
  EXPECT_FALSE(demo::ParseOptions({"--no-box"}).ports.empty());
}

TEST(DemoOptions, RefusesWhatMakesNoSense) {
  const Args bad[] = {
      {"--frobnicate"},
      {"--wires"},
      {"--wires", "0"},
      {"--wires", "1001"},
      {"--wires", "12x"},
      {"--probe", "13"},
      {"--wires", "5", "--start", "6"},
      {"--ports", "a,,b"},
      {"--ports", "a,b", "--box-on", "c"},
      {"--ports", "a,b", "--busy", "a"},  // the box's own port
      {"--ports", "a,b", "--busy", "z"},
  };
  for (const Args& args : bad) {
    std::string line;
    // The arguments are joined only to label a failure.
    for (const auto& a : args) line += a + " ";
    try {
      demo::ParseOptions(args);
      ADD_FAILURE() << "accepted: " << line;
    } catch (const std::invalid_argument& e) {
      // A refusal message must be a single line, so no newline may appear in it.
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << line;
    }
  }
}

TEST(DemoCommands, MoveTheProbeAndTheAdapter) {
  sim::SimBox box(12);
  demo::RunCommand("probe 7", box);
  EXPECT_EQ(box.Probe(), 7u);
  demo::RunCommand("probe none", box);
  EXPECT_FALSE(box.Probe().has_value());
  demo::RunCommand("unplug", box);
  EXPECT_FALSE(box.Plugged());
  demo::RunCommand("plug", box);
  EXPECT_TRUE(box.Plugged());
  demo::RunCommand("", box);  // an empty line is no command

  // Each line must throw invalid_argument: a missing, extra or non-numeric argument, wire 13 on a
  // 12-wire box, or an unknown word.
  for (const char* bad : {"probe", "probe 13", "probe x", "miss 2", "dance", "probe 1 2"}) {
    EXPECT_THROW(demo::RunCommand(bad, box), std::invalid_argument) << bad;
  }
}

}  // namespace
