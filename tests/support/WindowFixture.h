#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app/Clock.h"
#include "platform/app/Dialogs.h"
#include "platform/app/TApplication.h"
#include "platform/app/qt/QtNative.h"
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

// A press and release of the left button, handled at the next pump.
inline void PostClick(const TControl* control, bool doubleClick = false) {
  QWidget* w = qt::NativeWidget(*control);
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  auto post = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QCoreApplication::postEvent(
        w, new QMouseEvent(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier));
  };
  post(QEvent::MouseButtonPress, Qt::LeftButton);
  post(QEvent::MouseButtonRelease, Qt::NoButton);
  if (doubleClick) {
    post(QEvent::MouseButtonDblClick, Qt::LeftButton);
    post(QEvent::MouseButtonRelease, Qt::NoButton);
  }
}

// The window manager's close button, or the task bar's Close.
inline void PostCloseRequest(const TForm* form) {
  QCoreApplication::postEvent(qt::NativeWidget(*form), new QCloseEvent);
}

// What has reached the screen: for each watched control, the text it showed
// when it was last painted. Hiding a control (or sizing it to nothing) takes
// it off the screen; showing it or changing it puts nothing there until a
// paint comes.
class PaintLog : public QObject {
 public:
  // `text` reads what the control shows now.
  void Watch(const TControl& control, std::function<std::string()> text) {
    QWidget* widget = qt::NativeWidget(control);
    watched_[widget] = std::move(text);
    widget->installEventFilter(this);
  }
  std::optional<std::string> Painted(const TControl& control) const {
    auto it = painted_.find(qt::NativeWidget(control));
    if (it == painted_.end()) return std::nullopt;
    return it->second;
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* widget = static_cast<QWidget*>(object);
    if (event->type() == QEvent::Paint) painted_[widget] = watched_[widget]();
    // A label sized to an empty caption has nothing left to show.
    if (event->type() == QEvent::Hide ||
        (event->type() == QEvent::Resize && widget->size().isEmpty()))
      painted_.erase(widget);
    return false;
  }

 private:
  std::map<QWidget*, std::function<std::string()>> watched_;
  std::map<QWidget*, std::string> painted_;
};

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
