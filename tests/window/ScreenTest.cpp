// What the operator sees: each blocking wait leaves the window as it was at
// its start for the whole wait, so whatever the step put up must have been
// painted before the wait begins.
#include <ostream>

#include "tests/platform/media/SoundFiles.h"
#include "tests/support/PaintLog_qt.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/WorkingDir.h"

namespace {

struct WaitCase {
  const char* name;
  bool soundOn;
  bool soundFile;
  unsigned wait;
  // What is on the screen as the wait begins; nullopt: nothing painted.
  std::optional<std::string> label2, label1;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class OnScreen : public WindowTest, public ::testing::WithParamInterface<WaitCase> {
 protected:
  WorkingDir dir_;
};

// Two turns of the selector: the first shows the number on the panel that
// start-up left empty, the second on the panel hidden since.
TEST_P(OnScreen, WhenAWaitBeginsWhatTheStepShowsIsPainted) {
  const WaitCase& c = GetParam();
  if (c.soundFile) WriteBytes("7.wav", WavBytes(1, 8000, 6800, 6800 * 2));  // 850 ms
  box.SetProbe(7);
  Create();
  state.SoundOn = c.soundOn;
  PaintLog screen;
  screen.Watch(*form->Panel2, [this] { return form->Panel2->Caption(); });
  screen.Watch(*form->Label2, [this] { return form->Label2->Caption(); });
  screen.Watch(*form->Label1, [this] { return form->Label1->Caption(); });
  struct Seen {
    std::optional<std::string> panel2, label2, label1;
  };
  std::vector<Seen> seen;
  clock.onSleep = [&](unsigned) {
    seen.push_back({screen.Painted(*form->Panel2), screen.Painted(*form->Label2),
                    screen.Painted(*form->Label1)});
    if (seen.size() == 2) PostClick(form->Panel5.get());
  };
  Run();
  EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{c.wait, c.wait}));
  for (std::size_t turn = 0; turn < seen.size(); ++turn) {
    SCOPED_TRACE(testing::Message() << "turn " << turn + 1);
    EXPECT_EQ(seen[turn].panel2, "7");
    EXPECT_EQ(seen[turn].label2, c.label2);
    EXPECT_EQ(seen[turn].label1, c.label1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Waits, OnScreen,
    ::testing::Values(WaitCase{"SoundOff", false, false, 400, "", std::nullopt},
                      WaitCase{"SoundPlaying", true, true, 850, "850  ", std::nullopt},
                      WaitCase{"SoundMissing", true, false, 400, "",
                               "Отсутствует звуковой файл 7.wav "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
