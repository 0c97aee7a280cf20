#pragma once

#include <windows.h>

namespace app::win32 {

// The console's control events (Ctrl+C, Ctrl+Break, the console closed, the
// user logging off, the machine shutting down) and the session's end end the
// program through its own order of taking the window down, so that the port
// is closed with DTR and RTS cleared. The console's handler runs on a thread
// of its own: it notes the request and posts `message` to `window`, whose
// procedure ends the program on the window's thread from whichever pump comes
// next, nested message boxes included.
class SystemEndWatch {
 public:
  SystemEndWatch(HWND window, UINT message);
  // Lets a console handler that waits for the end return.
  ~SystemEndWatch();
  SystemEndWatch(const SystemEndWatch&) = delete;
  SystemEndWatch& operator=(const SystemEndWatch&) = delete;
};

// The request as the window's thread sees it (the session ending, say).
void NoteEndRequest(int code);

// Set once an end was asked for: every wait from then on is cut short.
HANDLE EndRequestEvent();

// The codes EndSignal() gives, after the POSIX signals they stand for.
inline constexpr int kEndInterrupt = 2;   // Ctrl+C, Ctrl+Break
inline constexpr int kEndHangup = 1;      // the console closed
inline constexpr int kEndTerminate = 15;  // log-off, shutdown, the session's end

}  // namespace app::win32
