// Our own message loop over the system's: PeekMessage until the queue is
// empty, so that Terminate and ProcessMessages mean what the framework says.
#include <string>

#include "platform/app/Backend.h"
#include "platform/app/TApplication.h"
#include "platform/app/TForm.h"
#include "platform/app/win32/IconImage_win.h"
#include "platform/app/win32/Native_win.h"
#include "platform/app/win32/SystemEndWatch_win.h"
#include "platform/win32/Paths_win.h"
#include "platform/win32/Text_win.h"

namespace app {

namespace {

constexpr UINT kEndRequested = WM_APP + 2;

HWND applicationWindow = nullptr;

// The session ends: the program ends as the system's other end requests end
// it. The system ends the process once WM_ENDSESSION returns, so when no
// handler runs beneath, the window is taken down right here (the port closed,
// its lines off); when the scan runs, it ends at the end of its step, and the
// end of the session is refused until then.
bool EndSession() {
  win32::NoteEndRequest(win32::kEndTerminate);
  if (Application == nullptr) return true;
  Application->EndBySystem();
  if (!Application->InHandler() && Application->Terminated()) Application->DestroyMainForm();
  return Application->MainForm() == nullptr;
}

LRESULT CALLBACK ApplicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Zero size: the window shows nowhere but in the task bar.
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize = {0, 0};
      return 0;
    }
    // The task bar's Close: a close request of the main window like any other.
    case WM_CLOSE:
      if (Application != nullptr) {
        if (TForm* form = Application->MainForm()) {
          backend::RunHandler([form] { form->Close(); });
        } else {
          Application->Terminate();
        }
      }
      return 0;
    case WM_QUERYENDSESSION:
      return EndSession() ? TRUE : FALSE;
    case WM_ENDSESSION:
      if (wParam) EndSession();
      return 0;
    case kEndRequested:
      if (Application != nullptr) Application->EndBySystem();
      return 0;
    case WM_GETICON:
      return win32::WindowIcon(hwnd, wParam, lParam);
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND NewApplicationWindow(const std::string& title) {
  // Made with the program's icon: the task bar shows it from the start.
  static const wchar_t* windowClass =
      win32::RegisterWindowClass(L"wireprobe.Application", ApplicationProc, 0,
                                 win32::ProgramImages().bigIcon, win32::ProgramImages().smallIcon);
  // Visible while the main window is, but of zero size in the middle of the
  // screen: an unowned visible window is what the task bar lists.
  return ::CreateWindowExW(0, windowClass, wintext::Wide(title).c_str(),
                           WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                           ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2,
                           0, 0, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

// The program takes no typed text, so its windows ask for no input method:
// Wine sets one up, with COM (rpcrt4, combase, ole32), at the first
// activation of a window, some 10 ms before the window is drawn. To count,
// the call comes before the thread's first window. Where the system has no
// input method manager loaded there is no input method to leave out.
void LeaveOutInputMethods() {
  const HMODULE imm = ::GetModuleHandleW(L"imm32.dll");
  if (imm == nullptr) return;
  using DisableIme = BOOL(WINAPI*)(DWORD thread);
  // GetProcAddress gives every entry one type; the DLL's own is the one named.
  const auto disable =
      reinterpret_cast<DisableIme>(reinterpret_cast<void*>(::GetProcAddress(imm, "ImmDisableIME")));
  if (disable != nullptr) disable(static_cast<DWORD>(-1));  // every thread of the process
}

}  // namespace

HWND win32::ApplicationWindow() { return applicationWindow; }

class TApplication::Impl {
 public:
  HWND window = nullptr;
  std::unique_ptr<win32::SystemEndWatch> endWatch;
  ~Impl() {
    endWatch.reset();
    if (window != nullptr) ::DestroyWindow(window);
    if (applicationWindow == window) applicationWindow = nullptr;
  }
};

void TApplication::ImplEnd::operator()(Impl* impl) const { delete impl; }

TApplication::Impl* backend::StartApplication(int&, char**) {
  LeaveOutInputMethods();
  auto* impl = new TApplication::Impl;
  impl->window = NewApplicationWindow(TApplication::TitleOf(ProgramFile()));
  applicationWindow = impl->window;
  return impl;
}

void backend::WatchSystemEnd(TApplication::Impl& impl, TApplication&) {
  impl.endWatch = std::make_unique<win32::SystemEndWatch>(impl.window, kEndRequested);
}

void backend::WaitAndHandle(TApplication& application) {
  ::MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  MSG msg;
  while (!application.Terminated() && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      application.Terminate();
      break;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

void backend::WakeLoop(TApplication::Impl& impl) {
  if (impl.window != nullptr) ::PostMessageW(impl.window, WM_NULL, 0, 0);
}

void TApplication::ProcessMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;  // only marked: the caller goes on
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // What a handler invalidated after its window's WM_PAINT went by is drawn
  // now: the scan sleeps right after its pump, and the number shown for
  // 400 ms would otherwise never reach the screen.
  if (mainForm_ && mainForm_->Native().hwnd != nullptr)
    ::RedrawWindow(mainForm_->Native().hwnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Under Wine a look at the queue that finds nothing hands what GDI drew to
  // the X display, and the next look sends it there: the scan sleeps right
  // after its pump, with nothing to send it meanwhile.
  for (int look = 0; look < 2; ++look) ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
}

std::string backend::ProgramFile() { return wintext::Utf8(winpath::ProgramFile()); }

const char* backend::DirectorySeparators() { return "\\/"; }

std::string backend::LowerCase(const std::string& text) {
  std::wstring wide = wintext::Wide(text);
  ::CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return wintext::Utf8(wide);
}

}  // namespace app
