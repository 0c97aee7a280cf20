#pragma once

#include <functional>
#include <string>

#include "platform/app/Dialogs.h"

namespace app {

// Whether the program can do anything at all before the operator or the
// system acts. It rests until its window is up (first drawn, or a timer has
// ticked should the drawing never come), while a message box is up and while
// the message loop waits with no timer running; it is awake again when a
// timer is started or the box goes (as it was before the box). Services that
// would otherwise keep the machine awake for nothing (a sound device running
// on silence) follow this through the handler, and are readied again before
// they are needed. Resting until the window is up keeps their start off the
// window's road: nothing can sound before the window's own timer has ticked.

bool Resting();

// Calls onChange on the window's thread at once with the current state, then
// at every change, with true when resting, for as long as it exists.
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

// A new application starts resting, its window not yet up.
void ApplicationStarts();
// A window has been drawn, or a timer has ticked: from the first call on, a
// running timer keeps it awake.
void WindowShown();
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
