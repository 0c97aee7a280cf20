/*
 * Checks the search for the tester box and the wire count against the simulated box, given a list
 * of device ports of chosen kinds. Machine bundles a SimBox, its port, a name list primed with a
 * stale entry, the tester state and a FakeView; Search runs the whole SearchAndCount. The
 * primitive tests pin down which port calls the home marker and the selector pulse make. The
 * search tests cover which ports are opened, passed over and closed, the count from various
 * starting positions, and how the search ends when any single port call fails or the box's adapter
 * is pulled out.
 */
#include <gtest/gtest.h>

#include "FakeView.h"
#include "platform/serial/EComPort.h"
#include "sim/SimBox.h"
#include "tester/Search.h"

using serial::EComPort;

namespace {

using sim::Op;
using sim::PortKind;

// By default the box has 12 wires and sits alone on one port of the Box kind.
struct Machine {
  explicit Machine(unsigned wires = 12,
                   std::vector<sim::DevicePort> ports = {{"ttyUSB0", PortKind::Box}})
      : box(wires) {
    box.SetPorts(std::move(ports));
  }
  bool Search() { return tester::SearchAndCount(port, names, state, view); }

  sim::SimBox box;
  sim::SimPort port{box};
  // The stale entry lets a test see that the search replaces the name list, or empties it when
  // there are no ports.
  std::vector<std::string> names{"stale"};
  tester::TesterState state;
  FakeView view;
};

// Off home at position 1, one read is made and the marker is false. At position 3 of 3, home, the
// call adds two reads, for three in total. So DCD is read only after DSR has been seen set.
TEST(Primitives, HomeMarkerReadsDcdOnlyWhenDsrIsSet) {
  Machine m(3);
  m.port.SelectPort("ttyUSB0");
  m.port.Open();
  m.box.SetPosition(1);
  EXPECT_FALSE(tester::HomeMarker(m.port));
  EXPECT_EQ(m.box.Calls(Op::Read), 1u);
  m.box.SetPosition(3);
  EXPECT_TRUE(tester::HomeMarker(m.port));
  EXPECT_EQ(m.box.Calls(Op::Read), 3u);
}

// On a port never opened, the first call, setting DTR, throws, and nothing more is tried.
TEST(Primitives, PulseOnClosedPortFailsAtItsFirstCall) {
  Machine m;
  EXPECT_THROW(tester::PulseSelector(m.port), EComPort);
  EXPECT_EQ(m.box.Calls(Op::SetDTR), 1u);
}

// The search stops at the first port that answers as the box. ttyS3 is listed but never opened.
// The found port stays connected with RTS on, and the view has been pumped twice.
TEST(Search, StopsAtTheBoxAndCountsOnItsPort) {
  Machine m(12, {{"ttyS1", PortKind::Box}, {"ttyS2", PortKind::Silent}, {"ttyS3", PortKind::Box}});
  ASSERT_TRUE(m.Search());
  EXPECT_EQ(m.box.OpenAttempts(), std::vector<std::string>{"ttyS1"});
  EXPECT_EQ(m.names, (std::vector<std::string>{"ttyS1", "ttyS2", "ttyS3"}));
  EXPECT_TRUE(m.port.Connected());
  EXPECT_EQ(m.port.Port(), "ttyS1");
  EXPECT_EQ(m.state.WireCount, 12);
  EXPECT_TRUE(m.box.RTS());
  EXPECT_EQ(m.view.pumps, 2u);
}

// Busy, missing and silent ports are each tried in list order and passed over without the search
// throwing.
TEST(Search, SkipsBusyMissingAndSilentPortsWithoutAWord) {
  Machine m(12, {{"ttyS0", PortKind::Busy},
                 {"ttyS1", PortKind::Missing},
                 {"ttyS2", PortKind::Silent},
                 {"ttyUSB0", PortKind::Box}});
  ASSERT_TRUE(m.Search());
  EXPECT_EQ(m.box.OpenAttempts(), (std::vector<std::string>{"ttyS0", "ttyS1", "ttyS2", "ttyUSB0"}));
  EXPECT_EQ(m.port.Port(), "ttyUSB0");
  EXPECT_EQ(m.state.WireCount, 12);
}

// A silent port takes kSearchPulses pulses, each with two DTR calls and one read, and is then
// closed once.
TEST(Search, SilentPortCostsItsPulsesAndIsClosed) {
  Machine m(12, {{"ttyS0", PortKind::Silent}});
  EXPECT_FALSE(m.Search());
  EXPECT_FALSE(m.port.Connected());
  EXPECT_EQ(m.box.Calls(Op::SetDTR), 2u * tester::kSearchPulses);
  EXPECT_EQ(m.box.Calls(Op::Read), 1u * tester::kSearchPulses);
  EXPECT_EQ(m.box.Calls(Op::Close), 1u);
}

// An empty port list empties the stale names and opens nothing.
TEST(Search, EmptyListTriesNothing) {
  Machine m(12, {});
  EXPECT_FALSE(m.Search());
  EXPECT_TRUE(m.names.empty());
  EXPECT_EQ(m.box.Calls(Op::Open), 0u);
}

// A port opened beforehand must already be disconnected when the port list is fetched.
TEST(Search, ClosesAPortLeftOpenBeforeListing) {
  Machine m;
  m.port.SelectPort("ttyUSB0");
  m.port.Open();
  m.box.OnCall = [&](Op op) {
    if (op == Op::List) {
      EXPECT_FALSE(m.port.Connected());
    }
  };
  EXPECT_TRUE(m.Search());
}

// start 0 keeps the selector at home. before is the value WireCount holds going in. found and
// count are the expected search result and WireCount after it.
struct CountCase {
  unsigned wires;
  unsigned start;  // 0: at home
  std::uint8_t before;
  bool found;
  std::uint8_t count;
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << "wires " << c.wires << " start " << c.start;
}

class Count : public ::testing::TestWithParam<CountCase> {};

TEST_P(Count, IsTheDistanceBetweenTwoMarkers) {
  const CountCase c = GetParam();
  Machine m(c.wires);
  if (c.start != 0) m.box.SetPosition(c.start);
  m.state.WireCount = c.before;
  EXPECT_EQ(m.Search(), c.found);
  EXPECT_EQ(m.state.WireCount, c.count);
}

// One wire counts 1. Starting at 5 of 12 still counts 12, so the count does not depend on where
// the selector was.
INSTANTIATE_TEST_SUITE_P(
    Wires, Count,
    ::testing::Values(CountCase{1, 0, 0, true, 1}, CountCase{12, 0, 0, true, 12},
                      CountCase{12, 5, 0, true, 12}, CountCase{255, 0, 0, true, 255},
                      // no second marker within the count: the old value stays
                      CountCase{256, 0, 0, true, 0}, CountCase{256, 0, 9, true, 9},
                      CountCase{300, 250, 7, true, 7},
                      // the marker never comes within the search's pulses
                      CountCase{257, 0, 3, false, 3}));

// Where in a good search each port call falls.
enum class Phase { List, Trying, SelectBox, TryingBox, Count };

// Tags each port call of a good search with the phase it falls in, so the fault test can predict
// how breaking that call ends. The good search goes over a silent ttyS0 and then the box on ttyS1.
std::vector<Phase> PhasesOfAGoodSearch() {
  Machine m(12, {{"ttyS0", PortKind::Silent}, {"ttyS1", PortKind::Box}});
  std::vector<Phase> phases;
  bool counting = false;
  m.box.OnCall = [&](Op op) {
    if (op == Op::List) {
      phases.push_back(Phase::List);
    } else if (counting) {
      phases.push_back(Phase::Count);
    } else {
      // A Select is placed by how many selects have been made and whether more than one name is
      // listed. Any other call is placed by which port is currently chosen.
      const bool onBox = op == Op::Select ? m.names.size() > 1 && m.box.Calls(Op::Select) == 2
                                          : m.port.Port() == "ttyS1";
      if (!onBox) {
        phases.push_back(Phase::Trying);
      } else {
        phases.push_back(op == Op::Select ? Phase::SelectBox : Phase::TryingBox);
      }
    }
  };
  EXPECT_TRUE(tester::FindBox(m.port, m.names, m.view));
  // The count is run on its own after FindBox, so each of its calls is tagged Count.
  counting = true;
  tester::CountWires(m.port, m.state);
  m.box.OnCall = nullptr;  // the port's own close on the way out is not the search's
  return phases;
}

enum class Fault { Fail, Unplug };

// Fails (or pulls the box's adapter out after) every single port call of a
// search over a silent port and the box, and checks where the search ends.
TEST(Search, EndsAsItMustWhateverPortCallGoesWrong) {
  const std::vector<Phase> phases = PhasesOfAGoodSearch();
  // The trace must be longer than the silent port's pulses, which shows that the box and count
  // phases were reached.
  ASSERT_GT(phases.size(), 2u * tester::kSearchPulses);
  for (Fault fault : {Fault::Fail, Fault::Unplug}) {
    for (std::size_t k = 1; k <= phases.size(); ++k) {
      SCOPED_TRACE(testing::Message()
                   << (fault == Fault::Fail ? "fail" : "unplug after") << " call " << k);
      Machine m(12, {{"ttyS0", PortKind::Silent}, {"ttyS1", PortKind::Box}});
      if (fault == Fault::Fail) {
        m.box.FailCall(k);
      } else {
        m.box.UnplugAfterCall(k);
      }
      const Phase phase = phases[k - 1];
      bool threw = false;
      bool found = false;
      try {
        found = m.Search();
      } catch (const EComPort&) {
        threw = true;
      }
      if (fault == Fault::Fail) {
        // A failed call throws only in the list or the count. A failure while the silent port is
        // tried only makes the search pass it over, and the box is still found. A failure on the
        // box's own calls ends without the box and without throwing.
        EXPECT_EQ(threw, phase == Phase::List || phase == Phase::Count);
        EXPECT_EQ(found, phase == Phase::Trying);
      } else {
        // The adapter gone while its port is open makes the guard's close fail.
        const bool closeFails = phase == Phase::TryingBox || phase == Phase::Count;
        // The last recorded call is the count's final one. An unplug after it comes too late to
        // matter, so the search succeeds without throwing. An earlier unplug, before the box's
        // port is opened, loses the box quietly.
        EXPECT_EQ(threw, closeFails && k < phases.size());
        EXPECT_EQ(found, k == phases.size());
      }
      // A failed count leaves the port as it was; the window takes it down.
      if (!threw) {
        EXPECT_EQ(m.port.Connected(), found);
      }
      // WireCount becomes 12 only when the box is found; otherwise it keeps its starting 0.
      EXPECT_EQ(m.state.WireCount, found ? 12 : 0);
    }
  }
}

}  // namespace
