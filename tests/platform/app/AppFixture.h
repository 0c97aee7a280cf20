#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/app/Controls.h"
#include "platform/app/Dialogs.h"
#include "platform/app/Resting.h"
#include "platform/app/TApplication.h"
#include "platform/app/TForm.h"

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

// A form on the button face with a panel in the desktop's colours and one
// whose text has a colour of its own.
struct ColouredForm {
  ColouredForm() {
    form.SetBounds(190, 146, 821, 504);
    form.SetColor(app::clBtnFace);
    exitPanel.SetBounds(664, 0, 137, 33);
    exitPanel.SetCaption("exit");
    digits.SetBounds(8, 40, 801, 425);
    digits.SetFont({.Name = "Tahoma", .Height = -467, .Color = {0xFF, 0x00, 0x00}});
    digits.SetCaption("57");
  }

  app::TForm form;
  app::TPanel exitPanel{form};
  app::TPanel digits{form};
};
