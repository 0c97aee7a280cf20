// Which of Qt's platforms the application object asks for, as the user's
// environment and command line leave it. Qt reads its platform once, when
// the first application object comes, so each case runs in a process of its
// own.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>

#include "platform/app/TApplication.h"

namespace {

struct Choice {
  const char* name;
  const char* userSetting;  // nullptr: QT_QPA_PLATFORM is not set
  bool platformArgument;    // -platform offscreen on the command line
  const char* asked;        // QT_QPA_PLATFORM once the application exists
};

void PrintTo(const Choice& c, std::ostream* out) { *out << c.name; }

class PlatformChoice : public ::testing::TestWithParam<Choice> {};

// Exits 0 when the application object saw what the case expects, and tells
// what it saw otherwise.
[[noreturn]] void StartAndExit(const Choice& c) {
  if (c.userSetting != nullptr)
    setenv("QT_QPA_PLATFORM", c.userSetting, 1);
  else
    unsetenv("QT_QPA_PLATFORM");
  char program[] = "platform_choice_tests";
  char option[] = "-platform";
  char value[] = "offscreen";
  char* argv[] = {program, option, value, nullptr};
  int argc = c.platformArgument ? 3 : 1;
  if (!c.platformArgument) argv[1] = nullptr;
  bool right = false;
  {
    app::TApplication application(argc, argv);
    const char* asked = std::getenv("QT_QPA_PLATFORM");
    const std::string platform = QGuiApplication::platformName().toStdString();
    right = asked != nullptr && std::string(asked) == c.asked && platform == "offscreen";
    if (!right)
      std::cerr << "QT_QPA_PLATFORM=" << (asked ? asked : "(unset)") << ", platform " << platform
                << "\n";
  }
  std::exit(right ? 0 : 1);
}

TEST_P(PlatformChoice, AsksForXUnlessTheUserChose) {
  EXPECT_EXIT(StartAndExit(GetParam()), ::testing::ExitedWithCode(0), "");
}

// -platform on the command line is the user's choice too, and Qt lets it win
// over the environment.
INSTANTIATE_TEST_SUITE_P(Cases, PlatformChoice,
                         ::testing::Values(Choice{"Unset", nullptr, true, "xcb;wayland"},
                                           Choice{"Empty", "", true, "xcb;wayland"},
                                           Choice{"UsersOwn", "offscreen", false, "offscreen"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
