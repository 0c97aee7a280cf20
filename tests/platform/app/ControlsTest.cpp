// The controls' rules that every back end keeps: a panel's click, the error
// box's text.
#include <stdexcept>
#include <utility>

#include "platform/app/Controls.h"
#include "platform/app/TForm.h"
#include "tests/platform/app/AppFixture.h"
#ifdef _WIN32
#include "tests/support/NativeInput_win.h"
#else
#include "tests/support/NativeInput_qt.h"
#endif

namespace {

using app::ErrorBoxText;

struct Press {
  const char* name;
  void (*post)(const app::TControl* panel);
  int clicks;
};

void PrintTo(const Press& p, std::ostream* os) { *os << p.name; }

class PanelClick : public AppTest, public ::testing::WithParamInterface<Press> {};

// A press and release inside is a click; the second press of a double click
// is not; nor is a press whose release comes after the operator slid off.
TEST_P(PanelClick, IsAPressAndReleaseInside) {
  app::TForm form;
  form.SetBounds(100, 100, 300, 200);
  app::TPanel panel(form);
  panel.SetBounds(8, 8, 137, 33);
  int clicks = 0;
  panel.OnClick = [&] { ++clicks; };
  form.SetVisible(true);
  application.ProcessMessages();
  GetParam().post(&panel);
  application.ProcessMessages();
  EXPECT_EQ(clicks, GetParam().clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, PanelClick,
    ::testing::Values(Press{"Click", [](const app::TControl* p) { PostClick(p); }, 1},
                      Press{"DoubleClick", [](const app::TControl* p) { PostClick(p, true); }, 1},
                      Press{"ReleaseBeside", PostPressAndReleaseBeside, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A click handler's failure goes to the error box, and the loop goes on.
TEST_F(AppTest, FailingClickHandlerShowsTheErrorBox) {
  app::TForm form;
  app::TPanel panel(form);
  panel.SetBounds(8, 8, 137, 33);
  panel.OnClick = [] { throw std::runtime_error("Порт занят другой программой"); };
  PostClick(&panel);
  application.ProcessMessages();
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Порт занят другой программой."});
}

TEST(ErrorBoxTextTest, EndsInAFullStopAfterALetterOrDigit) {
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
