// The timer's system timer on a QTimer.
#include <QTimer>

#include "platform/app/Backend.h"
#include "platform/app/Controls.h"

namespace app {

class TTimer::Impl {
 public:
  QTimer timer;
};

void TTimer::ImplEnd::operator()(Impl* impl) const { delete impl; }

TTimer::Impl* backend::NewTimer(TTimer& owner) {
  auto* impl = new TTimer::Impl;
  // Qt's default coarse timer may fire up to 5 % early; the start timer's
  // first tick must never come before its interval is over.
  impl->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&impl->timer, &QTimer::timeout, [&owner] { TimerTicked(owner); });
  return impl;
}

void backend::StartTimer(TTimer::Impl& impl, unsigned ms) {
  impl.timer.start(static_cast<int>(ms));
}

void backend::StopTimer(TTimer::Impl& impl) { impl.timer.stop(); }

}  // namespace app
