#include "platform/app/win32/SystemEndWatch_win.h"

#include <atomic>

#include "platform/app/Signals.h"

namespace app {

namespace {

std::atomic<int> received{0};
std::atomic<HWND> target{nullptr};
std::atomic<UINT> targetMessage{0};
// Set when the program is down: the console's close, log-off and shutdown
// events end the process as soon as their handler returns.
HANDLE finished = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      win32::NoteEndRequest(win32::kEndInterrupt);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      win32::NoteEndRequest(event == CTRL_CLOSE_EVENT ? win32::kEndHangup : win32::kEndTerminate);
      // The system allows about five seconds before it ends us anyway.
      ::WaitForSingleObject(finished, 4500);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CALLBACK AnswerBox(HWND hwnd, LPARAM) {
  wchar_t name[16] = {};
  ::GetClassNameW(hwnd, name, 16);
  // The system's message boxes are dialogs of the standard class; IDCANCEL is
  // what Escape sends, and a box with only OK takes it as OK.
  if (::IsWindowVisible(hwnd) && std::wstring_view(name) == L"#32770")
    ::PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}

}  // namespace

HANDLE win32::EndRequestEvent() {
  static HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

void win32::NoteEndRequest(int code) {
  int expected = 0;
  received.compare_exchange_strong(expected, code);
  ::SetEvent(EndRequestEvent());
  if (HWND window = target.load()) ::PostMessageW(window, targetMessage.load(), 0, 0);
}

int EndSignal() { return received.load(); }

void WaitForEndSignal(std::chrono::nanoseconds time) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(time).count();
  ::WaitForSingleObject(win32::EndRequestEvent(), static_cast<DWORD>(ms));
}

void DismissModalBoxes() { ::EnumThreadWindows(::GetCurrentThreadId(), AnswerBox, 0); }

win32::SystemEndWatch::SystemEndWatch(HWND window, UINT message) {
  received.store(0);
  ::ResetEvent(EndRequestEvent());
  if (finished == nullptr) finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::ResetEvent(finished);
  targetMessage.store(message);
  target.store(window);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

win32::SystemEndWatch::~SystemEndWatch() {
  target.store(nullptr);
  ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  ::SetEvent(finished);
}

}  // namespace app
