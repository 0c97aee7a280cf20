// The operator's controls, on every system.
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

}  // namespace
