#pragma once

// The application object. TApplication.cpp holds what every system shares;
// a back end defines the type TApplication::Impl, ProcessMessages and the
// primitives of Backend.h in its TApplication_<system>.cpp.

#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace app {

class TForm;
class SystemDialogs;
namespace resting {
class RestingDialogs;
}

// Owns the main window and runs our own message loop over the system's, so
// that a pump that meets a terminate request only marks the application as
// ending and goes on.
class TApplication {
 public:
  // Makes the toolkit's application object unless one exists already (as in
  // tests).
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Builds a window; the first one made is the main window. Its creation
  // handler runs here, and a failure from it is shown in the error box.
  template <class T, class... Args>
  T* CreateForm(Args&&... args) {
    auto form = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = form.get();
    Adopt(std::move(form));
    Dispatch([raw] { raw->DoCreate(); });
    return raw;
  }

  // Shows the main window and handles messages until Terminate; then handles
  // what is still waiting and takes the main window down.
  void Run();
  // One pass over every waiting message.
  void ProcessMessages();
  // Marks the application as ending; the loop in Run ends once control is
  // back in it.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // The system ends the program (SIGTERM, SIGINT, SIGHUP): the main window is
  // asked to end as its own exit control would, and any message box that is
  // up is answered as Escape would answer it.
  void EndBySystem();

  TForm* MainForm() const { return mainForm_.get(); }
  // Takes the main window down now, in its own order.
  void DestroyMainForm();

  // Runs one event handler; whatever it throws ends up in the error box.
  template <class F>
  void Dispatch(F&& handler) {
    ++handlersRunning_;
    try {
      handler();
    } catch (...) {
      HandleException(std::current_exception());
    }
    --handlersRunning_;
  }
  // Whether a handler is on the stack: the window must not be taken down
  // under it.
  bool InHandler() const { return handlersRunning_ > 0; }
  void HandleException(std::exception_ptr error);

  // Program file name without directory, cut at the first '.', all but the
  // first character in lower case.
  std::string Title() const;
  // The same for any program file (UTF-8, in the system's path syntax).
  static std::string TitleOf(const std::string& programFile);

  // The boxes, with the program resting while one is up (see Resting.h).
  SystemDialogs& Dialogs() const;
  void SetDialogs(SystemDialogs* dialogs);  // nullptr: the real boxes

  class Impl;
  // Defined where Impl is.
  struct ImplEnd {
    void operator()(Impl* impl) const;
  };

 private:
  void Adopt(std::unique_ptr<TForm> form);

  // Before the main window: the toolkit outlives it, and the system's end
  // signals stay ours until the window (and with it the port) is down.
  std::unique_ptr<Impl, ImplEnd> impl_;
  std::unique_ptr<TForm> mainForm_;
  std::unique_ptr<resting::RestingDialogs> dialogs_;
  bool terminated_ = false;
  int handlersRunning_ = 0;
};

extern TApplication* Application;

// The error box's text: a full stop is added when the message ends in a
// character that sorts after it.
std::string ErrorBoxText(const std::string& message);

}  // namespace app
