/*
 * Checks the far end's state feed. Positions after a count end a pass each time the numbering
 * wraps, and touched wires gather into the found, last-pass and joined sets. Number, status,
 * notice, sound and the scan's end must reach the snapshot. The wake-up callback fires once until
 * the next read, and each change moves the version. The snapshot's JSON form is checked last.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "farend/StateFeed.h"

namespace {

using farend::Snapshot;
using farend::StateFeed;
using farend::WireSet;

WireSet Wires(std::initializer_list<unsigned> wires) {
  WireSet set;
  // Bit w of the set stands for wire w.
  for (unsigned w : wires) set.set(w);
  return set;
}

// The scan as the window goes through it: the selector's positions in
// order, each with the number shown there when the probe touches it.
void Pass(StateFeed& feed, unsigned count, std::initializer_list<unsigned> touched) {
  for (unsigned wire = 1; wire <= count; ++wire) {
    // Positions run from 1 to count; the wrap from count back to 1 comes at the start of the next
    // Pass.
    feed.Position(wire);
    for (unsigned t : touched) {
      if (t != wire) continue;
      feed.Shown(wire, std::to_string(wire));
      // The window hides each number after showing it, so Hidden follows each Shown.
      feed.Hidden();
    }
  }
}

TEST(StateFeed, FoundWiresGatherSinceTheCountAndEachPassEndsWhereTheNumberingWraps) {
  StateFeed feed;
  feed.Counted(12);
  Pass(feed, 12, {3});
  // The first Position(1) after the count follows no earlier position, so no pass is over yet.
  EXPECT_EQ(feed.Read().passes, 0u) << "the first pass is not over before the wrap";
  EXPECT_EQ(feed.Read().found, Wires({3}));
  Pass(feed, 12, {5, 6});
  Snapshot s = feed.Read();
  // The second Pass's move from 12 to 1 ends the first, giving 1 pass with last pass {3}.
  EXPECT_EQ(s.passes, 1u);
  EXPECT_EQ(s.lastPass, Wires({3}));
  Pass(feed, 12, {});
  s = feed.Read();
  EXPECT_EQ(s.passes, 2u);
  EXPECT_EQ(s.lastPass, Wires({5, 6}));
  // found keeps every touched wire since the count: {3}, then {5,6}, gives {3,5,6}.
  EXPECT_EQ(s.found, Wires({3, 5, 6}));
  EXPECT_EQ(s.found.count(), 3u);

  // A new count starts afresh.
  feed.Counted(8);
  s = feed.Read();
  EXPECT_EQ(s.wireCount, 8u);
  EXPECT_EQ(s.found, WireSet());
  EXPECT_EQ(s.passes, 0u);
}

struct JoinCase {
  const char* name;
  std::vector<std::vector<unsigned>> passes;  // the wires touched in each whole pass
  WireSet joined;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }

class Joined : public ::testing::TestWithParam<JoinCase> {};

// Joined means the same two or more wires were touched in two whole passes in a row. A lone wire
// or a changed set gives none, and a later pass with other wires clears it.
TEST_P(Joined, SameTwoOrMoreInTwoPassesInARow) {
  StateFeed feed;
  feed.Counted(12);
  for (const auto& touched : GetParam().passes) {
    for (unsigned wire = 1; wire <= 12; ++wire) {
      feed.Position(wire);
      for (unsigned t : touched)
        if (t == wire) feed.Shown(wire, std::to_string(wire));
    }
  }
  feed.Position(1);  // the last pass ends
  EXPECT_EQ(feed.Read().joined, GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Joined,
    ::testing::Values(
        JoinCase{"TwoPassesOfTwoWires", {{7, 9}, {7, 9}}, Wires({7, 9})},
        JoinCase{"ThreeWiresStillJoined", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, Wires({1, 2, 3})},
        JoinCase{"OnePassIsNotEnough", {{7, 9}}, {}},
        JoinCase{"OneWireRestingIsNoJoin", {{7}, {7}}, {}},
        JoinCase{"ProbeMovedBetweenPasses", {{7, 9}, {7, 10}}, {}},
        JoinCase{"JoinEndsWhenTheProbeMoves", {{7, 9}, {7, 9}, {4}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StateFeed, PositionsBeforeTheCountEndNoPass) {
  StateFeed feed;
  // The search steps the selector too, before there is a count.
  for (unsigned wire : {5u, 6u, 1u, 2u}) feed.Position(wire);
  // Without a count, neither the wrap from 6 to 1 nor a shown wire counts: no pass ends and
  // nothing is found.
  feed.Shown(2, "2");
  EXPECT_EQ(feed.Read().passes, 0u);
  EXPECT_EQ(feed.Read().found, WireSet());
}

TEST(StateFeed, NumberStatusNoticeSoundAndTheScansEnd) {
  StateFeed feed;
  feed.Counted(12);
  feed.Sound(true);
  feed.Status("ош.счета");
  feed.Shown(7, "7");
  feed.Notice("Отсутствует звуковой файл 7.wav ");
  Snapshot s = feed.Read();
  EXPECT_EQ(s.number, "7");
  EXPECT_EQ(s.status, "ош.счета");
  EXPECT_EQ(s.notice, "Отсутствует звуковой файл 7.wav ");
  EXPECT_TRUE(s.soundOn);
  EXPECT_FALSE(s.scanOver);
  // Clearing the notice and hiding the number leave both empty; ScanOver sets the end flag
  // together with its error text.
  feed.Notice("");
  feed.Hidden();
  feed.Sound(false);
  feed.ScanOver("Ошибка чтения состояния линий.");
  s = feed.Read();
  EXPECT_EQ(s.number, "");
  EXPECT_EQ(s.notice, "");
  EXPECT_FALSE(s.soundOn);
  EXPECT_TRUE(s.scanOver);
  EXPECT_EQ(s.errorText, "Ошибка чтения состояния линий.");
}

TEST(StateFeed, WakesOnceUntilReadAndEveryChangeMovesTheVersion) {
  StateFeed feed;
  int wakes = 0;
  feed.SetWake([&] { ++wakes; });
  const auto before = feed.Read().version;
  // Three changes but one wake, since the reader is already due. The version still rises by 3.
  feed.Shown(3, "3");
  feed.Hidden();
  feed.Status("x");
  EXPECT_EQ(wakes, 1) << "a reader already due needs no second wake-up";
  EXPECT_EQ(feed.Read().version, before + 3);
  // After the read, the next change wakes the reader again.
  feed.Status("");
  EXPECT_EQ(wakes, 2);
}

TEST(StateFeed, StepsWithoutAChangeWakeNobody) {
  StateFeed feed;
  feed.Counted(12);
  int wakes = 0;
  feed.SetWake([&] { ++wakes; });
  (void)feed.Read();
  for (unsigned wire = 1; wire <= 12; ++wire) {
    feed.Position(wire);
    feed.Position(wire);  // the step pumps twice
  }
  EXPECT_EQ(wakes, 0);
}

TEST(StateFeed, JsonCarriesEveryFieldWithTextsEscaped) {
  Snapshot s;
  s.version = 5;
  s.counted = true;
  s.wireCount = 12;
  s.number = "7";
  s.status = "ош.счета";
  s.notice = "a\"b\\c\n";
  s.soundOn = true;
  s.found = Wires({1, 7});
  s.lastPass = Wires({7});
  s.joined = Wires({7, 9});
  s.passes = 3;
  // Sets go out as arrays of wire numbers in rising order, and Cyrillic text passes unescaped.
  EXPECT_EQ(farend::ToJson(s),
            "{\"version\":5,\"counted\":true,\"count\":12,\"number\":\"7\",\"status\":"
            "\"ош.счета\",\"notice\":\"a\\\"b\\\\c\\u000a\",\"sound\":true,\"over\":false,"
            "\"error\":\"\",\"found\":[1,7],\"pass\":[7],\"joined\":[7,9],\"passes\":3,\"at\":0}");
}

}  // namespace
