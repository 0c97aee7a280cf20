// The operator's controls and the error box's text, on every system.
#include "tests/support/WindowFixture.h"

namespace {

using ControlsTest = WindowTest;

TEST_F(ControlsTest, SoundControlCaptionNamesTheNextAction) {
  Create();
  ASSERT_TRUE(state.SoundOn);
  PostClick(form->Panel1.get());
  App().ProcessMessages();
  EXPECT_FALSE(state.SoundOn);
  EXPECT_EQ(form->Panel1->Caption(), "звук включить");
  PostClick(form->Panel1.get());
  App().ProcessMessages();
  EXPECT_TRUE(state.SoundOn);
  EXPECT_EQ(form->Panel1->Caption(), "звук отключить");
  // The second press of a double click is not a click.
  PostClick(form->Panel1.get(), true);
  App().ProcessMessages();
  EXPECT_FALSE(state.SoundOn);
}

// The operator changed his mind and slid off the control before letting go.
TEST_F(ControlsTest, ReleaseOutsideThePanelIsNoClick) {
  Create();
  PostPressAndReleaseBeside(form->Panel1.get());
  App().ProcessMessages();
  EXPECT_TRUE(state.SoundOn);
  EXPECT_EQ(form->Panel1->Caption(), "звук отключить");
}

TEST_F(ControlsTest, ErrorBoxTextEndsInAFullStopAfterALetterOrDigit) {
  const std::pair<const char*, const char*> cases[] = {
      {"Порт занят другой программой", "Порт занят другой программой."},
      {"Error 42", "Error 42."},
      {"Format not recognised.", "Format not recognised."},
      {"проверьте устройство !", "проверьте устройство !"},
      {"ends in a blank ", "ends in a blank "},
      {"", ""},
  };
  for (auto [message, shown] : cases) EXPECT_EQ(ErrorBoxText(message), shown) << message;
}

}  // namespace
