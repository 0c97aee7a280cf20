#pragma once

#include <functional>
#include <string>

#include "platform/app/Dialogs.h"

namespace app {

// Whether the program can do anything at all before the operator or the
// system acts. It rests while a message box is up and while the message loop
// waits with no timer running; it is awake again when a timer is started or
// the box goes (as it was before the box). Services that would otherwise keep
// the machine awake for nothing (a sound device running on silence) follow
// this through the handler, and are readied again before they are needed.

bool Resting();

// Calls onChange on the window's thread at every change, with true when
// resting, for as long as it exists.
class RestWatch {
 public:
  explicit RestWatch(std::function<void(bool resting)> onChange);
  ~RestWatch();
  RestWatch(const RestWatch&) = delete;
  RestWatch& operator=(const RestWatch&) = delete;

 private:
  const std::function<void(bool)> onChange_;
};

// What the framework tells it.
namespace resting {

// A new application starts awake.
void ApplicationStarts();
void TimerStarted();
void TimerStopped();
// The message loop is about to wait for the next message.
void LoopWaits();

// Message boxes shown through another set of boxes, resting while each is up.
class RestingDialogs : public SystemDialogs {
 public:
  explicit RestingDialogs(SystemDialogs& boxes) : boxes_(&boxes) {}
  void SetBoxes(SystemDialogs& boxes) { boxes_ = &boxes; }
  MessageAnswer AskOkCancel(const std::string& text, const std::string& title) override;
  void ShowError(const std::string& caption, const std::string& text) override;

 private:
  SystemDialogs* boxes_;
};

}  // namespace resting

}  // namespace app
