/*
 * Runs the adapter check against a simulated box seen through a loopback plug whose wiring decides
 * what each input follows, once for each plug in a table. Each run checks what the report says
 * each input followed, the verdict on all five lines, whether the box counts as ready, and the
 * last line of the written report. It also checks that the check leaves both outputs off. A
 * separate test checks that a port lost partway through surfaces as an EComPort exception.
 */
#include <gtest/gtest.h>

#include "LoopbackPort.h"
#include "platform/serial/EComPort.h"
#include "tools/lines/AdapterCheck.h"

namespace {

using lines::Follows;
using lines::Verdict;
using Source = lines_test::Source;
using namespace std::chrono_literals;

// One plug to test: its wiring, the settle time passed to the check, what DSR, DCD and CTS are
// expected to follow, the five expected verdicts, readiness, and the expected report text.
struct AdapterCase {
  const char* name;
  lines_test::Wiring wiring;
  std::chrono::milliseconds settle;
  Follows dsr, dcd, cts;
  Verdict dtrV, rtsV, dsrV, dcdV, ctsV;
  bool ready;
  const char* result;  // a part of the report's last line
};

// Lets gtest name a case by its name in messages.
std::ostream& operator<<(std::ostream& out, const AdapterCase& c) { return out << c.name; }

class AdapterCheckTest : public testing::TestWithParam<AdapterCase> {};

TEST_P(AdapterCheckTest, TellsWhichLinesTheAdapterCarries) {
  const AdapterCase& c = GetParam();
  sim::SimBox box;
  lines_test::LoopbackPort port(box, c.wiring);
  port.Open();
  // Both outputs are raised before the check, so the closing expectations that they are off show
  // that the check itself lowered them.
  port.SetDTR(true);
  port.SetRTS(true);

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
  EXPECT_NE(lines::DescribeReport(report).back().find(c.result), std::string::npos)
      << lines::DescribeReport(report).back();
  // Reads the box's own outputs, not the plug's, so these hold whatever the wiring.
  EXPECT_FALSE(box.DTR());
  EXPECT_FALSE(box.RTS());
}

// Short names keep each table row on one line.
constexpr auto C = Verdict::kCarried;
constexpr auto NC = Verdict::kNotCarried;
constexpr auto NS = Verdict::kNotSeen;
constexpr auto HO = Verdict::kHeldOn;
constexpr auto It = Follows::kItsOutput;
constexpr auto Other = Follows::kOtherOutput;
constexpr auto Off = Follows::kNeverOn;
constexpr auto On = Follows::kAlwaysOn;

// Each row lists the name, then the wiring (DSR, DCD and CTS sources, plus an optional lag in
// reads), the settle time, and what DSR, DCD and CTS follow. It then gives the DTR, RTS, DSR, DCD
// and CTS verdicts, readiness, and a piece of the report's last line.
INSTANTIATE_TEST_SUITE_P(
    Plugs, AdapterCheckTest,
    testing::Values(
        AdapterCase{"FullAdapter", {}, 0ms, It, It, It, C, C, C, C, C, true, "carries every line"},
        AdapterCase{"NoDCD", {Source::kDTR, Source::kNothing, Source::kRTS}, 0ms, It, Off, It,
                    C, C, C, NC, C, false, ": DCD does not follow"},
        AdapterCase{"NoCTS", {Source::kDTR, Source::kDTR, Source::kNothing}, 0ms, It, It, Off,
                    C, NS, C, C, NS, false, ": CTS does not follow"},
        AdapterCase{"DSRHeldOn", {Source::kHeldOn, Source::kDTR, Source::kRTS}, 0ms, On, It, It,
                    C, C, HO, C, C, false, ": DSR does not follow"},
        AdapterCase{"PlugCrossed", {Source::kRTS, Source::kRTS, Source::kDTR}, 0ms, Other,
                    Other, Other, C, C, C, C, C, false, "Check the plug's wiring"},
        AdapterCase{"DataLinesOnly", {Source::kNothing, Source::kNothing, Source::kNothing}, 0ms,
                    Off, Off, Off, NS, NS, NS, NS, NS, false, "nothing came back"},
        // Each setting is read again until the slow inputs have caught up.
        AdapterCase{"SlowAdapter", {Source::kDTR, Source::kDTR, Source::kRTS, 3}, 30s, It, It,
                    It, C, C, C, C, C, true, "carries every line"},
        AdapterCase{"SlowAdapterWithoutDCD", {Source::kDTR, Source::kNothing, Source::kRTS, 3},
                    1s, It, Off, It, C, C, C, NC, C, false, ": DCD does not follow"}),
    [](const testing::TestParamInfo<AdapterCase>& info) { return info.param.name; });

TEST(AdapterCheckFailureTest, AdapterPulledOutDuringTheCheckIsThrown) {
  sim::SimBox box;
  lines_test::LoopbackPort port(box);
  port.Open();
  // The box drops off four calls after the ones already made, so the loss lands inside the check
  // rather than in Open.
  box.UnplugAfterCall(box.Calls() + 4);
  // Open has already succeeded, so the exception must come from inside CheckAdapter.
  EXPECT_THROW(lines::CheckAdapter(port, {0ms, 5ms}), EComPort);
}

}  // namespace
