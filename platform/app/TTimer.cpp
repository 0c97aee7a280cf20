#include "platform/app/Backend.h"
#include "platform/app/Controls.h"
#include "platform/app/Resting.h"

namespace app {

TTimer::TTimer() : impl_(backend::NewTimer(*this)) {}

TTimer::~TTimer() { SetEnabled(false); }

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled) {
    backend::StartTimer(*impl_, interval_);
    resting::TimerStarted();
  } else {
    backend::StopTimer(*impl_);
    resting::TimerStopped();
  }
}

bool TTimer::Enabled() const { return enabled_; }

void TTimer::SetInterval(unsigned ms) {
  interval_ = ms;
  if (enabled_) backend::StartTimer(*impl_, ms);
}

unsigned TTimer::Interval() const { return interval_; }

void backend::TimerTicked(TTimer& timer) {
  // A window that is never drawn (opened minimised) is up all the same.
  resting::WindowShown();
  RunHandler(timer.OnTimer);  // may destroy the timer
}

}  // namespace app
