// The standard input read by a thread of its own, since a console or a pipe
// cannot be waited on with the message queue; each chunk is posted to a
// message-only window and handed over on the window's thread.
#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/app/ReadWatch.h"
#include "platform/app/win32/Native_win.h"

namespace app {

namespace {

constexpr UINT kArrived = WM_APP + 1;

// What the reading thread and the window share; the thread may outlive the
// watch, blocked in a read that nothing can cut short.
struct Inbox {
  std::mutex lock;
  std::deque<std::string> chunks;  // an empty one is the end
  HWND window = nullptr;
};

DWORD WINAPI ReadInput(void* param) {
  auto inbox = std::move(*static_cast<std::shared_ptr<Inbox>*>(param));
  delete static_cast<std::shared_ptr<Inbox>*>(param);
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    char chunk[512];
    DWORD n = 0;
    const bool ok = input != nullptr && input != INVALID_HANDLE_VALUE &&
                    ::ReadFile(input, chunk, sizeof chunk, &n, nullptr) && n > 0;
    std::lock_guard<std::mutex> hold(inbox->lock);
    inbox->chunks.emplace_back(ok ? std::string(chunk, n) : std::string());
    if (inbox->window != nullptr) ::PostMessageW(inbox->window, kArrived, 0, 0);
    if (!ok) return 0;
  }
}

}  // namespace

class TReadWatch::Impl {
 public:
  explicit Impl(std::function<void(std::string_view)> onData) : onData(std::move(onData)) {
    static const wchar_t* windowClass = win32::RegisterWindowClass(L"wireprobe.Input", Proc);
    window = ::CreateWindowExW(0, windowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               ::GetModuleHandleW(nullptr), nullptr);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    inbox->window = window;
    HANDLE thread =
        ::CreateThread(nullptr, 0, ReadInput, new std::shared_ptr<Inbox>(inbox), 0, nullptr);
    if (thread != nullptr) ::CloseHandle(thread);
  }

  ~Impl() {
    {
      std::lock_guard<std::mutex> hold(inbox->lock);
      inbox->window = nullptr;
    }
    ::DestroyWindow(window);
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Impl*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == kArrived && self != nullptr) {
      self->HandOver();
      return 0;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }

 private:
  void HandOver() {
    for (;;) {
      std::string chunk;
      {
        std::lock_guard<std::mutex> hold(inbox->lock);
        if (inbox->chunks.empty() || ended) return;
        chunk = std::move(inbox->chunks.front());
        inbox->chunks.pop_front();
      }
      ended = chunk.empty();
      onData(chunk);
    }
  }

  std::function<void(std::string_view)> onData;
  std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
  HWND window = nullptr;
  bool ended = false;
};

TReadWatch::TReadWatch(std::function<void(std::string_view)> onData)
    : impl_(std::make_unique<Impl>(std::move(onData))) {}

TReadWatch::~TReadWatch() = default;

}  // namespace app
