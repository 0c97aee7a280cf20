#include "platform/app/Resting.h"

#include <algorithm>
#include <vector>

namespace app {

namespace {

struct RestState {
  std::vector<const std::function<void(bool)>*> watches;
  bool resting = true;
  bool shown = false;  // the window is up
  int timersRunning = 0;
  std::vector<bool> beforeBoxes;  // one entry per box up, innermost last
};

RestState& State() {
  static RestState state;
  return state;
}

void Become(bool resting) {
  RestState& s = State();
  if (s.resting == resting) return;
  s.resting = resting;
  for (const auto* onChange : s.watches) (*onChange)(resting);
}

// Up for as long as one box is on the screen.
class BoxUp {
 public:
  BoxUp() {
    State().beforeBoxes.push_back(State().resting);
    Become(true);
  }
  ~BoxUp() {
    RestState& s = State();
    const bool before = s.beforeBoxes.back();
    s.beforeBoxes.pop_back();
    // A timer started meanwhile (from the box's own loop) wakes it too.
    if (s.beforeBoxes.empty()) Become(!s.shown || (before && s.timersRunning == 0));
  }
  BoxUp(const BoxUp&) = delete;
  BoxUp& operator=(const BoxUp&) = delete;
};

}  // namespace

RestWatch::RestWatch(std::function<void(bool resting)> onChange) : onChange_(std::move(onChange)) {
  State().watches.push_back(&onChange_);
  onChange_(State().resting);
}

RestWatch::~RestWatch() {
  auto& watches = State().watches;
  watches.erase(std::remove(watches.begin(), watches.end(), &onChange_), watches.end());
}

bool Resting() { return State().resting; }

namespace resting {

void ApplicationStarts() {
  State().shown = false;
  Become(true);
}

void WindowShown() {
  RestState& s = State();
  if (s.shown) return;
  s.shown = true;
  // With no timer running the loop would let it rest again at once.
  if (s.beforeBoxes.empty() && s.timersRunning > 0) Become(false);
}

void TimerStarted() {
  RestState& s = State();
  ++s.timersRunning;
  if (s.shown && s.beforeBoxes.empty()) Become(false);
}

void TimerStopped() { --State().timersRunning; }

void LoopWaits() {
  RestState& s = State();
  if (s.timersRunning == 0 && s.beforeBoxes.empty()) Become(true);
}

MessageAnswer RestingDialogs::AskOkCancel(const std::string& text, const std::string& title) {
  BoxUp up;
  return boxes_->AskOkCancel(text, title);
}

void RestingDialogs::ShowError(const std::string& caption, const std::string& text) {
  BoxUp up;
  boxes_->ShowError(caption, text);
}

}  // namespace resting

}  // namespace app
