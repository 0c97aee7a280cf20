#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/Clock.h"
#include "platform/app/Dialogs.h"
#include "platform/app/TApplication.h"
#include "sim/SimBox.h"
#include "window/Unit1.h"

using namespace app;
using namespace window;

// Waits that take no time and can be watched.
struct VirtualClock : Clock {
  void Sleep(unsigned ms) override {
    sleeps.push_back(ms);
    if (onSleep) onSleep(ms);
  }

  std::vector<unsigned> sleeps;
  std::function<void(unsigned)> onSleep;
};

// The operator's answers to the message boxes, given in advance.
struct ScriptedDialogs : SystemDialogs {
  struct Shown {
    std::string caption, text;
    bool windowVisible;
  };

  MessageAnswer AskOkCancel(const std::string& text, const std::string& title) override {
    questions.push_back({title, text, Form1 != nullptr && Form1->Visible()});
    if (onAsk) onAsk();
    if (answers.empty()) return MessageAnswer::Cancel;
    MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowError(const std::string& caption, const std::string& text) override {
    errors.push_back({caption, text, Form1 != nullptr && Form1->Visible()});
    if (onError) onError();
  }

  std::deque<MessageAnswer> answers;
  std::vector<Shown> questions, errors;
  std::function<void()> onAsk, onError;
};

// What an operator does to the window, as the system delivers it: a click
// (PostClick) and a close request (PostCloseRequest), handled at the next pump.
#ifdef _WIN32
#include "tests/support/NativeInput_win.h"
#else
#include "tests/support/NativeInput_qt.h"
#endif

// One program on the simulated box, with its message loop and virtual time:
// the window tests' fixture, and the robust tests' whole lives of the program.
class SimulatedProgram {
 public:
  explicit SimulatedProgram(const char* name) : arg0_(name) {
    app_ = std::make_unique<TApplication>(argc_, argv_);
    app_->SetDialogs(&dialogs);
    SetCurrentClock(&clock);
  }
  ~SimulatedProgram() {
    app_.reset();
    SetCurrentClock(nullptr);
  }
  SimulatedProgram(const SimulatedProgram&) = delete;
  SimulatedProgram& operator=(const SimulatedProgram&) = delete;

  TForm1* Create() { return Create(std::make_unique<sim::SimPort>(box)); }
  TForm1* Create(std::unique_ptr<tester::ControlLinePort> port) {
    form = app_->CreateForm<TForm1>(std::move(port), state);
    return form;
  }
  TApplication& App() { return *app_; }
  // Runs the message loop until the program ends.
  void Run() { app_->Run(); }

  sim::SimBox box{12};
  tester::TesterState state;
  ScriptedDialogs dialogs;
  VirtualClock clock;
  TForm1* form = nullptr;

 private:
  std::string arg0_;
  int argc_ = 1;
  char* argv_[2] = {arg0_.data(), nullptr};
  std::unique_ptr<TApplication> app_;
};

class WindowTest : public ::testing::Test, protected SimulatedProgram {
 protected:
  using SimulatedProgram::Run;  // not testing::Test's

  WindowTest() : SimulatedProgram("window_tests") {
    // Whatever goes wrong, a scan must not outlive the test.
    box.OnCall = [this](sim::Op) {
      if (++calls_ > kCallBudget && !state.ExitRequested) {
        ADD_FAILURE() << "the scan did not end";
        state.ExitRequested = true;
      }
      if (onCall) onCall();
    };
  }

  std::function<void()> onCall;

 private:
  static constexpr std::uint64_t kCallBudget = 2'000'000;
  std::uint64_t calls_ = 0;
};
