/*
 * Tests the interactive line monitor against a loopback plug on the simulated box. The fixture
 * opens the port and builds a monitor that writes line by line to a string stream with short
 * timings. Printed drains that stream, so each check sees only the newest output. The cases cover
 * Start turning the outputs off, the typed commands and what the loopback answers, the pulse and
 * check commands, polling that reports only changes, the in-place redraw, the label of each input,
 * and port failures.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/serial/EComPort.h"
#include "tools/lines/LineMonitor.h"
#include "tools/lines/LoopbackPort.h"

using serial::EComPort;

namespace {

using Outcome = lines::LineMonitor::Outcome;
using namespace std::chrono_literals;

// Each state word takes three characters, so "on" carries a trailing space and the columns stay
// lined up.
constexpr const char* kAllOff = "DTR off RTS off | CTS off DSR off DCD off RING off";

class LineMonitorTest : public testing::Test {
 protected:
  LineMonitorTest() { port.Open(); }

  // What the monitor printed since the last call.
  std::string Printed() {
    std::string text = out.str();
    out.str("");
    return text;
  }

  sim::SimBox box;
  lines::LoopbackPort port{box};
  std::ostringstream out;
  // false selects line-by-line output rather than the in-place redraw.
  lines::LineMonitor monitor{port, out, false, {0ms, 1ms}};
};

TEST_F(LineMonitorTest, StartTakesBothOutputsOffAndShowsTheLines) {
  port.SetDTR(true);
  port.SetRTS(true);
  monitor.Start();
  // Start prints nothing itself; the status line appears only when Show is called.
  EXPECT_EQ(Printed(), "");
  monitor.Show();
  EXPECT_FALSE(box.DTR());
  EXPECT_FALSE(box.RTS());
  EXPECT_EQ(Printed(), std::string(kAllOff) + "\n");
}

struct Step {
  const char* command;
  bool dtr, rts;
  const char* shown;
};

TEST_F(LineMonitorTest, CommandsSwitchTheOutputsAndTheLoopbackAnswers) {
  monitor.Start();
  Printed();
  // The loopback answers DTR on DSR and DCD, which together read as the home marker, and RTS on
  // CTS, the probe contact. Repeating "dtr off" changes nothing. An unknown word or a value other
  // than on or off is reported and leaves the lines as they were.
  const Step steps[] = {
      {"d", true, false, "DTR on  RTS off | CTS off DSR on  DCD on  RING off | home marker"},
      {"RTS on", true, true,
       "DTR on  RTS on  | CTS on  DSR on  DCD on  RING off | home marker, probe contact"},
      {"dtr off", false, true,
       "DTR off RTS on  | CTS on  DSR off DCD off RING off | probe contact"},
      {"dtr off", false, true,
       "DTR off RTS on  | CTS on  DSR off DCD off RING off | probe contact"},
      {"r", false, false, kAllOff},
      {"bogus", false, false, "Unknown command 'bogus'"},
      {"rts maybe", false, false, "say on or off"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.command);
    EXPECT_EQ(monitor.Command(s.command), Outcome::kGoOn);
    EXPECT_EQ(box.DTR(), s.dtr);
    EXPECT_EQ(box.RTS(), s.rts);
    EXPECT_EQ(monitor.State().dtr, s.dtr);
    EXPECT_EQ(monitor.State().rts, s.rts);
    EXPECT_NE(Printed().find(s.shown), std::string::npos);
  }
  // Only q ends the monitor; every command above returned kGoOn.
  EXPECT_EQ(monitor.Command("q"), Outcome::kQuit);
}

// One pulse advances the selector a single position, from 3 to 4, and the monitor's state shows
// DTR on afterwards.
TEST_F(LineMonitorTest, PulseStepsTheSelectorOnce) {
  monitor.Start();
  box.SetPosition(3);
  monitor.Command("p");
  EXPECT_EQ(box.Position(), 4u);
  EXPECT_TRUE(monitor.State().dtr);
}

// With RTS on before the check, the report must say every line is carried. Afterwards DTR is off
// and RTS on again, and the last status printed shows that restored state.
TEST_F(LineMonitorTest, CheckReportsAndGivesTheOutputsBack) {
  monitor.Start();
  monitor.Command("rts on");
  Printed();
  monitor.Command("c");
  const std::string printed = Printed();
  EXPECT_NE(printed.find("carries every line the tester box needs"), std::string::npos) << printed;
  EXPECT_FALSE(box.DTR());
  EXPECT_TRUE(box.RTS());
  EXPECT_NE(printed.rfind("DTR off RTS on  |"), std::string::npos);
}

// The first poll, with nothing changed, prints nothing. Once RING rises, the next poll prints the
// line and the one after stays silent.
TEST_F(LineMonitorTest, PollShowsAChangeOnceAndOnlyThen) {
  monitor.Start();
  Printed();
  monitor.Poll();
  EXPECT_EQ(Printed(), "");
  port.ring = true;
  monitor.Poll();
  monitor.Poll();
  EXPECT_EQ(Printed(), "DTR off RTS off | CTS off DSR off DCD off RING on \n");
}

// In place, each status is drawn as a carriage return, the text and an erase-to-end-of-line
// sequence, and no newline. The first newline must come right before the help text, so the status
// line is ended before text is written under it.
TEST_F(LineMonitorTest, InPlaceViewRedrawsOneLineAndEndsItBeforeText) {
  std::ostringstream screen;
  lines::LineMonitor inPlace(port, screen, true, {0ms, 1ms});
  inPlace.Start();
  inPlace.Show();
  inPlace.Command("d");
  inPlace.Command("h");
  const std::string text = screen.str();
  EXPECT_EQ(text.find('\n'), text.find("\nKeys:")) << text;
  EXPECT_EQ(text.find("\r" + std::string(kAllOff) + "\033[K"), 0u) << text;
}

// Each input alone, so that no two of them can be read for each other.
TEST(LineMonitorInputsTest, EachInputIsShownUnderItsOwnName) {
  using lines::PlugSource;
  // Holding one input on at a time shows its own label. DSR and DCD together read as the home
  // marker; CTS alone reads as a probe contact.
  constexpr auto On = PlugSource::kHeldOn;
  constexpr auto Off = PlugSource::kNothing;
  const struct {
    lines::PlugWiring wiring;
    bool ring;
    const char* shown;
  } cases[] = {
      {{Off, Off, Off}, false, "DTR off RTS off | CTS off DSR off DCD off RING off\n"},
      {{On, Off, Off}, false, "DTR off RTS off | CTS off DSR on  DCD off RING off\n"},
      {{Off, On, Off}, false, "DTR off RTS off | CTS off DSR off DCD on  RING off\n"},
      {{Off, Off, On},
       false,
       "DTR off RTS off | CTS on  DSR off DCD off RING off | probe contact\n"},
      {{Off, Off, Off}, true, "DTR off RTS off | CTS off DSR off DCD off RING on \n"},
      {{On, On, Off}, false, "DTR off RTS off | CTS off DSR on  DCD on  RING off | home marker\n"},
  };
  for (const auto& c : cases) {
    sim::SimBox box;
    lines::LoopbackPort port(box, c.wiring);
    port.ring = c.ring;
    port.Open();
    std::ostringstream out;
    lines::LineMonitor monitor(port, out, false);
    monitor.Start();
    monitor.Show();
    EXPECT_EQ(out.str(), c.shown);
  }
}

// Once the box is unplugged, both a poll and a command must throw EComPort.
TEST_F(LineMonitorTest, PortFailuresReachTheCaller) {
  monitor.Start();
  box.Unplug();
  EXPECT_THROW(monitor.Poll(), EComPort);
  EXPECT_THROW(monitor.Command("d"), EComPort);
}

// Start reads the lines, so a reading that fails must make Start throw.
TEST(LineMonitorStartTest, APortThatCannotBeReadFailsAtStart) {
  sim::SimBox box;
  lines::LoopbackPort port(box);
  port.Open();
  box.FailCall(box.Calls() + 3);  // the first reading
  std::ostringstream out;
  lines::LineMonitor monitor(port, out, false);
  EXPECT_THROW(monitor.Start(), EComPort);
}

}  // namespace
