// The timer's system timer: SetTimer on one message-only window.
#include <algorithm>
#include <chrono>
#include <set>

#include "platform/app/Backend.h"
#include "platform/app/Controls.h"
#include "platform/app/win32/Native_win.h"

namespace app {

class TTimer::Impl {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Impl(TTimer& owner) : owner(owner) { Live().insert(this); }
  ~Impl() {
    Stop();
    Live().erase(this);
  }

  static Impl* Of(const TTimer& timer) {
    for (Impl* impl : Live())
      if (&impl->owner == &timer) return impl;
    return nullptr;
  }

  void Start(unsigned ms) {
    interval = ms;
    armedAt = Clock::now();
    Arm(interval);
    armed = true;
  }
  void Stop() {
    if (armed) ::KillTimer(Window(), Id());
    armed = false;
  }

  // The system's timer may come a little early; the first tick, and every
  // one after it, comes no sooner than the interval.
  void Tick() {
    if (!armed) return;
    const auto now = Clock::now();
    const auto due = armedAt + std::chrono::milliseconds(interval);
    if (now < due) {
      Arm(static_cast<unsigned>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
      shortened = true;
      return;
    }
    if (shortened) {
      Arm(interval);
      shortened = false;
    }
    armedAt = now;
    backend::TimerTicked(owner);  // may destroy this timer
  }

  UINT_PTR Id() const { return reinterpret_cast<UINT_PTR>(this); }
  // One message-only window carries every timer of the thread.
  static HWND Window() {
    static HWND window =
        ::CreateWindowExW(0, win32::RegisterWindowClass(L"wireprobe.Timers", Proc), L"", 0, 0, 0, 0,
                          0, HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    return window;
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
      auto* timer = reinterpret_cast<Impl*>(wParam);
      // A tick already queued for a timer since gone is dropped.
      if (Live().count(timer) != 0) timer->Tick();
      return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }

  TTimer& owner;
  bool armed = false;
  bool shortened = false;
  unsigned interval = 0;
  Clock::time_point armedAt;

 private:
  void Arm(unsigned ms) { ::SetTimer(Window(), Id(), std::max(ms, 1u), nullptr); }
  static std::set<Impl*>& Live() {
    static std::set<Impl*> live;
    return live;
  }
};

void TTimer::ImplEnd::operator()(Impl* impl) const { delete impl; }

TTimer::Impl* backend::NewTimer(TTimer& timer) { return new TTimer::Impl(timer); }

void backend::StartTimer(TTimer::Impl& impl, unsigned ms) { impl.Start(ms); }

void backend::StopTimer(TTimer::Impl& impl) { impl.Stop(); }

HWND win32::TimerWindow() { return TTimer::Impl::Window(); }

UINT_PTR win32::TimerId(const TTimer& timer) {
  const TTimer::Impl* impl = TTimer::Impl::Of(timer);
  return impl != nullptr ? impl->Id() : 0;
}

}  // namespace app
