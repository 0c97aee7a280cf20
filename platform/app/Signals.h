#pragma once

// The system asking the program to end. Defined in the back end's
// SystemEndWatch_<system>.cpp, which also watches for the request on the message
// loop's behalf.

#include <chrono>

namespace app {

// The signal that asked for the end, 0 while none has come (on Windows the
// number of the POSIX signal that the console event or the session's end
// stands for). Stays set once set: every wait from then on is cut short.
int EndSignal();
// Returns when an ending signal arrives or after `time`, whichever comes
// first (a plain sleep while nothing watches for the signals). Where the
// system waits in whole milliseconds, `time` is rounded up to them.
void WaitForEndSignal(std::chrono::nanoseconds time);

// Answers every message box that is up as its Escape key would (Cancel in
// the retry question, OK in the error box). Boxes opened after an end signal
// are answered the same way as soon as they show.
void DismissModalBoxes();

}  // namespace app
