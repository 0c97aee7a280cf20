/*
 * Drives the tester's scan one step at a time against the simulated box and checks the wire
 * numbers it reports. Each case builds a Scanning object. It runs the real search and count, then
 * clears sound, the current wire and the recorded view, so only the scan's own effects remain. The
 * cases cover plain turns, the wrap after the last wire, boxes that could not be counted, counting
 * errors from a missed or extra pulse, probe contacts with and without sound, an exit during a
 * wait, and a port failure on each call of a step.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "FakeView.h"
#include "platform/serial/EComPort.h"
#include "sim/SimBox.h"
#include "tester/Scan.h"
#include "tester/Search.h"

using serial::EComPort;

namespace {

// A box found and counted, as the scan starts on it.
struct Scanning {
  // With a nonzero start the selector is moved off home before the search, so the count begins in
  // the middle of a turn. The search is still expected to find the box.
  explicit Scanning(unsigned wires, unsigned start = 0) : box(wires) {
    if (start != 0) box.SetPosition(start);
    EXPECT_TRUE(tester::SearchAndCount(port, names, state, view));
    state.SoundOn = false;
    state.CurrentWire = 0;
    // The view is replaced only after the search, so pumps, statuses and waits from finding the
    // box never reach the scan's checks.
    view = FakeView{};
  }
  // Runs `steps` steps and returns the wire number after each.
  std::vector<unsigned> Steps(unsigned steps) {
    std::vector<unsigned> wires;
    for (unsigned i = 0; i < steps; ++i) {
      tester::ScanStep(port, state, view);
      wires.push_back(state.CurrentWire);
    }
    return wires;
  }
  // Counts the status texts equal to kCountingError, one for each error the scan reported.
  std::size_t CountingErrors() const {
    return static_cast<std::size_t>(
        std::count(view.statuses.begin(), view.statuses.end(), tester::kCountingError));
  }

  sim::SimBox box;
  sim::SimPort port{box};
  std::vector<std::string> names;
  tester::TesterState state;
  FakeView view;
};

// Expands inclusive ranges into the expected sequence, taking each number modulo 256. For example,
// {{254, 257}} gives 254, 255, 0, 1.
std::vector<unsigned> Numbers(std::initializer_list<std::pair<unsigned, unsigned>> ranges) {
  std::vector<unsigned> out;
  for (auto [from, to] : ranges) {
    for (unsigned n = from; n <= to; ++n) out.push_back(n % 256);
  }
  return out;
}

// With no probe contact, each step only moves and numbers the wire. Twelve wires over 36 steps
// give three full turns of 1 to 12.
TEST(Scan, TwelveWiresRunOneToTwelveOverAndOver) {
  Scanning s(12);
  ASSERT_EQ(s.state.WireCount, 12);
  EXPECT_EQ(s.Steps(36), Numbers({{1, 12}, {1, 12}, {1, 12}}));
  EXPECT_EQ(s.CountingErrors(), 0u);
  EXPECT_TRUE(s.view.shown.empty());
  EXPECT_TRUE(s.view.waits.empty());  // no pause without a contact
}

// After wire 255 the numbering starts again at 1, so the last two of 257 steps read 1 and 2.
TEST(Scan, WireAfter255IsOne) {
  Scanning s(255);
  ASSERT_EQ(s.state.WireCount, 255);
  EXPECT_EQ(s.Steps(257), Numbers({{1, 255}, {1, 2}}));
  EXPECT_EQ(s.CountingErrors(), 0u);
}

// errorsInTwoTurns is the number of counting errors expected over two full turns of a box that
// could not be counted.
struct UncountedCase {
  unsigned wires;
  std::size_t errorsInTwoTurns;
};

void PrintTo(const UncountedCase& c, std::ostream* os) { *os << "wires " << c.wires; }

class UncountedBox : public ::testing::TestWithParam<UncountedCase> {};

// Without a count the numbers wrap round 256; each marker met off 0 is a
// counting error and sets the number back to 0.
TEST_P(UncountedBox, NumbersWrapAndMarkersResetToZero) {
  const auto [wires, errors] = GetParam();
  // Starting 100 wires before home, for example at 156 of 256, leaves the count unfinished. The
  // assertion below requires WireCount to stay 0.
  Scanning s(wires, wires - 100);
  ASSERT_EQ(s.state.WireCount, 0);
  // The failed count left the selector off home; start from the first marker.
  while (s.box.Position() != wires) s.Steps(1);
  // Statuses from the steps up to the marker are dropped, so only the two measured turns are
  // counted.
  s.view.statuses.clear();
  const std::vector<unsigned> seen = s.Steps(2 * wires);
  EXPECT_EQ(std::vector<unsigned>(seen.begin(), seen.begin() + 255), Numbers({{1, 255}}));
  // The last step of each turn lands on the marker and reads 0. With 256 wires, 256 wraps to 0
  // exactly there. With 300 wires the number has wrapped and climbed to 44, so the marker is an
  // error that resets it to 0.
  for (unsigned turn = 1; turn <= 2; ++turn) EXPECT_EQ(seen[turn * wires - 1], 0u);
  // The step after the marker starts again at 1 in both cases.
  EXPECT_EQ(seen[wires], 1u);
  EXPECT_EQ(s.CountingErrors(), errors);
}

// 256 wires: the marker always meets 0, so there is no error. 300 wires: the marker meets 44 once
// per turn, giving two errors in two turns.
INSTANTIATE_TEST_SUITE_P(Wires, UncountedBox,
                         ::testing::Values(UncountedCase{256, 0}, UncountedCase{300, 2}));

// The slip is injected after five steps. The next passage of the marker must give exactly one
// counting error. After that, the reported wire must equal the selector's position for two full
// turns with no further error.
TEST(Scan, MissedOrExtraPulseIsFlaggedOnceAndResynchronised) {
  for (bool extra : {false, true}) {
    SCOPED_TRACE(extra ? "extra pulse" : "missed pulse");
    Scanning s(12);
    s.Steps(5);
    extra ? s.box.ExtraNextPulse() : s.box.MissNextPulse();
    s.Steps(12);  // passes the marker
    EXPECT_EQ(s.CountingErrors(), 1u);
    for (int i = 0; i < 24; ++i) {
      s.Steps(1);
      ASSERT_EQ(s.state.CurrentWire, s.box.Position());
    }
    EXPECT_EQ(s.CountingErrors(), 1u);
  }
}

// A probe on wire 7 shows its number once per turn and is hidden again by the end. With sound on
// each contact is announced and there is no pause. With sound off each contact costs a 400 ms wait
// instead.
TEST(Scan, ProbeShowsItsWireOncePerTurn) {
  for (bool sound : {false, true}) {
    SCOPED_TRACE(sound ? "sound on" : "sound off");
    Scanning s(12);
    s.state.SoundOn = sound;
    s.box.SetProbe(7);
    s.Steps(36);
    EXPECT_EQ(s.view.shown, (std::vector<std::string>{"7", "7", "7"}));
    EXPECT_FALSE(s.view.numberVisible);
    if (sound) {
      EXPECT_EQ(s.view.announced, (std::vector<unsigned>{7, 7, 7}));
      EXPECT_TRUE(s.view.waits.empty());
    } else {
      EXPECT_TRUE(s.view.announced.empty());
      EXPECT_EQ(s.view.waits, (std::vector<unsigned>{400, 400, 400}));
    }
  }
}

TEST(Scan, ExitDuringTheWaitEndsAfterThatStep) {
  Scanning s(12);
  s.box.SetProbe(3);
  // The exit request is raised from inside the contact's wait. Scan must finish that step and
  // return with the wire, the selector and the hidden number as they were at wire 3.
  s.view.onWait = [&] { s.state.ExitRequested = true; };
  tester::Scan(s.port, s.state, s.view);
  EXPECT_EQ(s.state.CurrentWire, 3);
  EXPECT_EQ(s.box.Position(), 3u);
  EXPECT_FALSE(s.view.numberVisible);
}

// The hook turns sound off during the first announcement. The second turn's contact therefore
// takes the silent 400 ms wait and is not announced.
TEST(Scan, SoundSwitchedOffDuringAnAnnouncementCountsFromTheNextContact) {
  Scanning s(12);
  s.state.SoundOn = true;
  s.box.SetProbe(4);
  s.view.onAnnounce = [&] { s.state.SoundOn = false; };
  s.Steps(24);
  EXPECT_EQ(s.view.announced, std::vector<unsigned>{4});
  EXPECT_EQ(s.view.waits, std::vector<unsigned>{400});
}

TEST(Scan, EveryPortCallOfAStepCanFailAndEndsTheScan) {
  // A step with a contact at home makes every kind of call.
  unsigned callsPerStep = 0;
  {
    // A probe on wire 12, the home wire, makes the twelfth step take the contact path as well as
    // the pulse and marker reads.
    Scanning s(12);
    s.box.SetProbe(12);
    s.Steps(11);
    const auto before = s.box.Calls();
    s.Steps(1);
    callsPerStep = static_cast<unsigned>(s.box.Calls() - before);
  }
  ASSERT_EQ(callsPerStep, 5u);  // pulse (2), marker (2), probe (1)
  // For each call k of that step, a fresh setup fails exactly that call. Scan must throw EComPort
  // and must never have shown the wire number.
  for (unsigned k = 1; k <= callsPerStep; ++k) {
    SCOPED_TRACE(testing::Message() << "call " << k << " of the step fails");
    Scanning s(12);
    s.box.SetProbe(12);
    s.Steps(11);
    // The index counts on from the calls made so far, so the failing call is the k-th call of the
    // twelfth step.
    s.box.FailCall(s.box.Calls() + k);
    EXPECT_THROW(tester::Scan(s.port, s.state, s.view), EComPort);
    EXPECT_TRUE(s.view.shown.empty());
  }
}

}  // namespace
