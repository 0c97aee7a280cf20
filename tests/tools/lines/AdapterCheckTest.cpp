/*
 * Checks the adapter check, which drives DTR and RTS and watches which inputs follow. It runs
 * first on a simulated loopback plug wired in each way the table names, then with the adapter
 * pulled out in the middle of the check, and last on a real adapter when WIREPROBE_TEST_PORT names
 * one. Each table case compares how DSR, DCD and CTS followed, the verdict for every line, whether
 * the tester box would work, and a fragment of the report's last line. It also requires both
 * outputs to be off afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "platform/serial/EComPort.h"
#include "platform/serial/TBComPort.h"
#include "portlines/ComPortLines.h"
#include "tools/lines/AdapterCheck.h"
#include "tools/lines/LoopbackPort.h"

using serial::EComPort;

namespace {

using lines::Follows;
using lines::Verdict;
using PlugSource = lines::PlugSource;
using namespace std::chrono_literals;

// One loopback wiring with its settle time, and everything the check must report about it.
struct AdapterCase {
  const char* name;
  lines::PlugWiring wiring;
  std::chrono::milliseconds settle;
  Follows dsr, dcd, cts;
  Verdict dtrV, rtsV, dsrV, dcdV, ctsV;
  bool ready;
  const char* result;  // a part of the report's last line
};

std::ostream& operator<<(std::ostream& out, const AdapterCase& c) { return out << c.name; }

class AdapterCheckTest : public testing::TestWithParam<AdapterCase> {};

TEST_P(AdapterCheckTest, TellsWhichLinesTheAdapterCarries) {
  const AdapterCase& c = GetParam();
  sim::SimBox box;
  lines::LoopbackPort port(box, c.wiring);
  port.Open();
  // Both outputs start on. The last expectations require the check to leave both off anyway.
  port.SetDTR(true);
  port.SetRTS(true);

  // The first timing is the case's settle time; the slow cases need it long enough for the lagging
  // inputs to catch up.
  const lines::AdapterReport report = lines::CheckAdapter(port, {c.settle, 5ms});

  EXPECT_EQ(report.dsr, c.dsr);
  EXPECT_EQ(report.dcd, c.dcd);
  EXPECT_EQ(report.cts, c.cts);
  EXPECT_EQ(report.DTR(), c.dtrV);
  EXPECT_EQ(report.RTS(), c.rtsV);
  EXPECT_EQ(report.DSR(), c.dsrV);
  EXPECT_EQ(report.DCD(), c.dcdV);
  EXPECT_EQ(report.CTS(), c.ctsV);
  EXPECT_EQ(report.BoxReady(), c.ready);
  // Only a fragment of the last report line is required; the whole line is printed when it is
  // missing.
  EXPECT_NE(lines::DescribeReport(report).back().find(c.result), std::string::npos)
      << lines::DescribeReport(report).back();
  EXPECT_FALSE(box.DTR());
  EXPECT_FALSE(box.RTS());
}

// Short names keep each table row on one or two lines. In NoCTS, with CTS unwired, RTS drives
// nothing, so RTS and CTS both come out not seen. In PlugCrossed every input follows the other
// output, so each line is still carried but the box would not work.
constexpr auto C = Verdict::kCarried;
constexpr auto NC = Verdict::kNotCarried;
constexpr auto NS = Verdict::kNotSeen;
constexpr auto HO = Verdict::kHeldOn;
constexpr auto It = Follows::kItsOutput;
constexpr auto Other = Follows::kOtherOutput;
constexpr auto Off = Follows::kNeverOn;
constexpr auto On = Follows::kAlwaysOn;
// A PlugSource says what drives one input of the plug: an output, nothing, or a level held on.
constexpr auto DTR = PlugSource::kDTR;
constexpr auto RTS = PlugSource::kRTS;
constexpr auto None = PlugSource::kNothing;
constexpr auto Held = PlugSource::kHeldOn;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Plugs, AdapterCheckTest, testing::Values(
    // name, wiring {DSR, DCD, CTS, lag}, settle, how DSR DCD CTS follow, verdicts on
    // DTR RTS DSR DCD CTS, whether the box would work, a part of the result
    AdapterCase{"FullAdapter", {},                0ms, It,  It,  It,   C,  C,  C,  C,  C,
                true, "carries every line"},
    AdapterCase{"NoDCD", {DTR, None, RTS},        0ms, It,  Off, It,   C,  C,  C,  NC, C,
                false, ": DCD does not follow"},
    AdapterCase{"NoCTS", {DTR, DTR, None},        0ms, It,  It,  Off,  C,  NS, C,  C,  NS,
                false, ": CTS does not follow"},
    AdapterCase{"DSRHeldOn", {Held, DTR, RTS},    0ms, On,  It,  It,   C,  C,  HO, C,  C,
                false, ": DSR does not follow"},
    AdapterCase{"PlugCrossed", {RTS, RTS, DTR},   0ms, Other, Other, Other, C, C, C, C, C,
                false, "Check the plug's wiring"},
    AdapterCase{"DataLinesOnly", {None, None, None}, 0ms, Off, Off, Off, NS, NS, NS, NS, NS,
                false, "nothing came back"},
    // Each setting is read again until the slow inputs have caught up.
    AdapterCase{"SlowAdapter", {DTR, DTR, RTS, 3}, 30s, It, It,  It,   C,  C,  C,  C,  C,
                true, "carries every line"},
    AdapterCase{"SlowAdapterWithoutDCD", {DTR, None, RTS, 3}, 1s, It, Off, It, C, C, C, NC, C,
                false, ": DCD does not follow"}),
    [](const testing::TestParamInfo<AdapterCase>& info) { return info.param.name; });
// clang-format on

TEST(AdapterCheckFailureTest, AdapterPulledOutDuringTheCheckIsThrown) {
  sim::SimBox box;
  lines::LoopbackPort port(box);
  port.Open();
  // The pull-out is set four calls ahead, inside the check, so the check must let the EComPort
  // reach its caller.
  box.UnplugAfterCall(box.Calls() + 4);
  EXPECT_THROW(lines::CheckAdapter(port, {0ms, 5ms}), EComPort);
}

// A real adapter with the loopback plug in it, through the program's own port
// component: run on a bench with
//   WIREPROBE_TEST_PORT=ttyUSB0 ctest --test-dir build -R AdapterOnHardware --output-on-failure
TEST(AdapterOnHardware, CarriesEveryLineTheBoxNeedsThroughALoopbackPlug) {
  const char* name = std::getenv("WIREPROBE_TEST_PORT");
  // Without a named port the test is skipped rather than failed, so ordinary runs need no
  // hardware.
  if (name == nullptr || *name == '\0')
    GTEST_SKIP() << "no adapter to check: set WIREPROBE_TEST_PORT to its name (ttyUSB0), with "
                    "the loopback plug in it (DTR to DSR and DCD, RTS to CTS)";
  serial::TBComPort port;
  port.SetPort(name);
  try {
    port.Open();
  } catch (const EComPort& e) {
    // FAIL returns from the test, so a port that cannot be opened stops it here.
    FAIL() << name << " cannot be opened: " << e.what();
  }
  // The check goes through ComPortLines over the program's serial component and uses
  // CheckAdapter's default timings.
  portlines::ComPortLines lines(port);
  const lines::AdapterReport report = lines::CheckAdapter(lines);
  std::string described;
  for (const std::string& line : lines::DescribeReport(report)) described += line + "\n";
  // The report is printed even when the test passes, so it can be read at the bench.
  std::cout << described;
  EXPECT_TRUE(report.BoxReady()) << described;
  EXPECT_NO_THROW(port.Close());
}

}  // namespace
