#include <gtest/gtest.h>

#include "farend/StateFeed.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/WorkingDir.h"

namespace {

farend::WireSet Wires(std::initializer_list<unsigned> wires) {
  farend::WireSet set;
  for (unsigned w : wires) set.set(w);
  return set;
}

// The window with the far end's feed: what the page is told, read where the
// window itself stands still (in its waits).
class FeedWindowTest : public WindowTest {
 protected:
  void CreateWithFeed() {
    form = App().CreateForm<TForm1>(std::make_unique<sim::SimPort>(box), state, &feed);
  }

  WorkingDir folder;  // no sound files: every announcement shows the notice
  farend::StateFeed feed;
};

TEST_F(FeedWindowTest, TellsTheCountTheNumberTheNoticeAndTheJoinedWires) {
  box.SetProbes({7, 9});
  CreateWithFeed();
  std::vector<farend::Snapshot> seen;
  clock.onSleep = [&](unsigned) {
    seen.push_back(feed.Read());
    // Three whole passes and a bit, so the joined wires have shown.
    if (seen.size() == 7) PostClick(form->Panel5.get());
  };
  Run();
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_TRUE(seen[0].counted);
  EXPECT_EQ(seen[0].wireCount, 12u);
  EXPECT_TRUE(seen[0].soundOn);
  EXPECT_EQ(seen[0].number, "7");
  EXPECT_EQ(seen[0].notice, "Отсутствует звуковой файл 7.wav ");
  EXPECT_EQ(seen[1].number, "9");
  EXPECT_EQ(seen[1].found, Wires({7, 9}));
  EXPECT_EQ(seen[1].joined, Wires({})) << "no pass is over yet";
  EXPECT_EQ(seen[6].joined, Wires({7, 9}));
  const farend::Snapshot end = feed.Read();
  EXPECT_TRUE(end.scanOver);
  EXPECT_EQ(end.errorText, "");
  EXPECT_EQ(end.number, "");
  EXPECT_EQ(end.notice, "");
}

TEST_F(FeedWindowTest, SoundOffAndTheCountingError) {
  box.SetProbe(3);
  CreateWithFeed();
  std::vector<farend::Snapshot> seen;
  clock.onSleep = [&](unsigned) {
    seen.push_back(feed.Read());
    if (seen.size() == 1) {
      PostClick(form->Panel1.get());  // sound off
      box.MissNextPulse();
    }
    if (seen.size() == 3) PostClick(form->Panel5.get());
  };
  Run();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[1].soundOn);
  EXPECT_EQ(seen[2].status, "ош.счета");
}

TEST_F(FeedWindowTest, AnErrorEndsTheScanWithTheErrorBoxsText) {
  box.SetProbe(12);
  CreateWithFeed();
  box.FailCall(box.Calls() + 11 * 4 + 3);
  dialogs.onError = [&] { PostCloseRequest(form); };
  Run();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  const farend::Snapshot end = feed.Read();
  EXPECT_TRUE(end.scanOver);
  EXPECT_EQ(end.errorText, dialogs.errors[0].text);
}

}  // namespace
