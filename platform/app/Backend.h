#pragma once

// What a back end of the window framework owes its shared half, and what the
// shared half offers it. Only the framework's own files include this.
//
// Implemented features (every back end, in its own folder):
//  [X] StartApplication / TApplication::ImplEnd: the system's application
//      object, made before anything else and gone after everything else
//  [X] WatchSystemEnd: the system's end requests, once Application is set
//  [X] WaitAndHandle, WakeLoop, TApplication::ProcessMessages: the loop's
//      primitives (sleep until a message comes, then handle what waits; cut
//      that sleep short; one pass over what waits)
//  [X] NewTimer / StartTimer / StopTimer / TTimer::ImplEnd: a system timer
//      per TTimer, whose every tick goes to TimerTicked
//  [X] ProgramFile, DirectorySeparators, LowerCase: what the title is made of
//  [X] every member of Controls.h, TForm.h, Dialogs.h, Fonts.h, Files.h,
//      Signals.h and ReadWatch.h that the shared half leaves undefined
// and reports to the shared half:
//  [X] FormDrawn when a form's first drawing is on the screen, TimerTicked at
//      each tick, and every handler of the program through RunHandler.
// The rules (the error box around every handler, the timer's state, the
// loop's order, the title, whether the program rests) live in the shared
// half alone: a back end never includes Resting.h.

#include <functional>
#include <memory>
#include <string>

#include "platform/app/Controls.h"
#include "platform/app/TApplication.h"

namespace app::backend {

// --- Owed by the back end ---

TApplication::Impl* StartApplication(int& argc, char** argv);
void WatchSystemEnd(TApplication::Impl& impl, TApplication& application);

// Returns at once when a message waits, else sleeps until one comes or
// WakeLoop is called; then handles what waits, until there is nothing left or
// the application is terminated.
void WaitAndHandle(TApplication& application);
void WakeLoop(TApplication::Impl& impl);

TTimer::Impl* NewTimer(TTimer& timer);
// (Re)starts the timer's system timer, the next tick `ms` from now.
void StartTimer(TTimer::Impl& impl, unsigned ms);
void StopTimer(TTimer::Impl& impl);

// The running program's file (UTF-8, in the system's path syntax).
std::string ProgramFile();
// The characters that end a directory's name in a path.
const char* DirectorySeparators();
// Lower case by the system's own rule (UTF-8 in and out).
std::string LowerCase(const std::string& text);

// --- Offered by the shared half ---

// Runs a handler under the application's error box (or as it is, with no
// application): the system must never see an exception leave its callback.
void RunHandler(const std::function<void()>& handler);
void TimerTicked(TTimer& timer);
void FormDrawn();

}  // namespace app::backend
