#pragma once

#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;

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

// The signal that asked for the end, 0 while none has come. Stays set once
// set: every wait from then on is cut short.
int EndSignal();
// Becomes readable when an ending signal arrives; -1 while nothing watches.
int EndSignalFd();

// Answers every message box that is up as its Escape key would (Cancel in
// the retry question, OK in the error box). Boxes opened after an end signal
// are answered the same way as soon as they show.
void DismissModalBoxes();
