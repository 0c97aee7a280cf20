#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace app::qt {

// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C, the terminal gone)
// end the program through its own order of taking the window down, so that
// the port is closed with DTR and RTS cleared. The handler itself only notes
// the signal and writes a byte to a pipe; the message loop sees the pipe and
// runs `onEnd` on the window's thread, from whichever pump comes next, nested
// message boxes included.
class SystemEndWatch {
 public:
  explicit SystemEndWatch(std::function<void()> onEnd);
  // Gives the signals back to what handled them before.
  ~SystemEndWatch();
  SystemEndWatch(const SystemEndWatch&) = delete;
  SystemEndWatch& operator=(const SystemEndWatch&) = delete;

 private:
  void Arrived();

  std::function<void()> onEnd_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<QObject> boxCloser_;
};

}  // namespace app::qt
