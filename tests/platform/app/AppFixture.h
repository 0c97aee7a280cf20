#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/app/Dialogs.h"
#include "platform/app/Resting.h"
#include "platform/app/TApplication.h"

// The boxes answered at once, each noted with whether the program rested
// while it was up.
struct NotedDialogs : app::SystemDialogs {
  app::MessageAnswer AskOkCancel(const std::string&, const std::string&) override {
    restingInBoxes.push_back(app::Resting());
    return app::MessageAnswer::Cancel;
  }
  void ShowError(const std::string&, const std::string& text) override {
    restingInBoxes.push_back(app::Resting());
    errors.push_back(text);
  }

  std::vector<bool> restingInBoxes;
  std::vector<std::string> errors;
};

// The framework's application, as a program of this name would have it.
class AppTest : public ::testing::Test {
 protected:
  AppTest() { application.SetDialogs(&dialogs); }
  ~AppTest() override { application.SetDialogs(nullptr); }

  int argc = 1;
  char name[19] = "platform_app_tests";
  char* argv[2] = {name, nullptr};
  app::TApplication application{argc, argv};
  NotedDialogs dialogs;
};
