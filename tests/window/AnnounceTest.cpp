/*
 * Checks what an announcement step does with the sound file named after the probed wire, for six
 * kinds of 7.wav. Three hooks record the window at the step's wait, at the first port call after
 * it and at an error box, and each can end the run. The case's outcome picks which of those
 * records must hold.
 */
#include <filesystem>
#include <ostream>

#include "tests/support/Files.h"
#include "tests/support/SoundBytes.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/WorkingDir.h"

namespace fs = std::filesystem;

namespace {

// A mono 16-bit PCM wave file of silence.
std::string Wav(unsigned rate, unsigned frames) { return WavBytes(1, rate, frames, frames * 2); }

// Played means a wait as long as the file. Missing means the fixed wait and a notice. Error means
// an error box and no wait.
enum class Outcome { Played, Missing, Error };

struct FileCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  Outcome outcome;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class Announce : public WindowTest, public ::testing::WithParamInterface<FileCase> {
 protected:
  WorkingDir dir_;
};

TEST_P(Announce, ActsOnWhatTheFileIs) {
  const FileCase& c = GetParam();
  c.make("7.wav");
  box.SetProbe(7);
  Create();
  ASSERT_TRUE(state.SoundOn);
  // Preset so that the Missing and Error cases can show the step left this caption alone, while
  // Played must clear it.
  form->Label2->SetCaption("ош.счета");

  struct During {
    std::string status, notice, number;
    bool noticeVisible = false;
  } during;
  std::string statusAfter;
  clock.onSleep = [&](unsigned) {
    during = {form->Label2->Caption(), form->Label1->Caption(), form->Panel2->Caption(),
              form->Label1->Visible()};
  };
  // Fires only once: clock.sleeps shows the wait is over, and setting ExitRequested blocks a
  // second capture.
  onCall = [&] {
    // The first port call after the announcement: the next step has begun.
    if (!clock.sleeps.empty() && !state.ExitRequested) {
      statusAfter = form->Label2->Caption();
      EXPECT_FALSE(form->Panel2->Visible());
      EXPECT_FALSE(form->Label1->Visible());
      state.ExitRequested = true;
    }
  };
  std::string numberAtError, statusAtError;
  dialogs.onError = [&] {
    // Empty when the panel is hidden, so expecting 7 proves the number was on screen when the box
    // appeared.
    numberAtError = form->Panel2->Visible() ? form->Panel2->Caption() : "";
    statusAtError = form->Label2->Caption();
    PostCloseRequest(form);
  };
  Run();

  switch (c.outcome) {
    case Outcome::Played:
      // 6800 frames at 8000 Hz last 850 ms, which sets both the wait and the status text.
      EXPECT_EQ(clock.sleeps, std::vector<unsigned>{850});
      EXPECT_EQ(during.status, "850  ");
      EXPECT_EQ(during.number, "7");
      EXPECT_EQ(statusAfter, "");
      EXPECT_TRUE(dialogs.errors.empty());
      break;
    case Outcome::Missing:
      EXPECT_EQ(clock.sleeps, std::vector<unsigned>{400});
      EXPECT_TRUE(during.noticeVisible);
      EXPECT_EQ(during.notice, "Отсутствует звуковой файл 7.wav ");
      EXPECT_EQ(statusAfter, "ош.счета");
      EXPECT_TRUE(dialogs.errors.empty());
      break;
    case Outcome::Error:
      ASSERT_EQ(dialogs.errors.size(), 1u);
      EXPECT_FALSE(dialogs.errors[0].text.empty());
      EXPECT_TRUE(clock.sleeps.empty());
      EXPECT_EQ(numberAtError, "7");
      EXPECT_EQ(statusAtError, "ош.счета");
      break;
  }
}

// A directory under the file's name counts as Missing, not Error. Only a file holding no readable
// wave brings the error box: an empty one, random bytes, or the first 20 bytes of a good file.
INSTANTIATE_TEST_SUITE_P(
    Files, Announce,
    ::testing::Values(
        FileCase{"Wav850ms", [](const fs::path& p) { WriteBytes(p.string(), Wav(8000, 6800)); },
                 Outcome::Played},
        FileCase{"Absent", [](const fs::path&) {}, Outcome::Missing},
        FileCase{"Directory", [](const fs::path& p) { fs::create_directory(p); }, Outcome::Missing},
        FileCase{"Empty", [](const fs::path& p) { WriteBytes(p.string(), ""); }, Outcome::Error},
        FileCase{"RandomBytes",
                 [](const fs::path& p) { WriteBytes(p.string(), RandomBytes(4096, 7)); },
                 Outcome::Error},
        FileCase{"TruncatedHeader",
                 [](const fs::path& p) { WriteBytes(p.string(), Wav(8000, 6800).substr(0, 20)); },
                 Outcome::Error}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
