// Implemented: the far end loaded from its DLL, only when the option asks
// for the page.
#include <windows.h>

#include <string>

#include "farend/Start.h"
#include "farend/win32/Module_win.h"
#include "platform/win32/Text_win.h"

namespace farend {

namespace {

struct Streams {
  std::ostream& out;
  std::ostream& err;
};

void Say(void* context, bool error, const char* text) {
  auto* streams = static_cast<Streams*>(context);
  (error ? streams->err : streams->out) << text << std::flush;
}

// The DLL from the program's own folder, by its full path: never from the
// search path, where the current folder or PATH could hold another.
std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return kModuleFile;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  path.resize(slash == std::wstring::npos ? 0 : slash + 1);
  return path + kModuleFile;
}

}  // namespace

std::unique_ptr<Running> Start(std::optional<unsigned short> port, std::ostream& out,
                               std::ostream& err) {
  if (!port) return nullptr;
  const std::wstring path = ModulePath();
  // Kept loaded to the end of the process: the page's thread and objects
  // live in it, and Windows unloads it at exit.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    const DWORD error = GetLastError();
    err << "far end: not started: " << wintext::Utf8(path) << ": "
        << wintext::SystemErrorText(error) << " (error " << error << ")" << std::endl;
    return nullptr;
  }
  auto start =
      reinterpret_cast<ModuleStart>(reinterpret_cast<void*>(GetProcAddress(module, kModuleEntry)));
  if (start == nullptr) {
    err << "far end: not started: " << wintext::Utf8(path) << " is not this program's ("
        << kModuleEntry << " is missing)" << std::endl;
    return nullptr;
  }
  Streams streams{out, err};
  return std::unique_ptr<Running>(start(*port, Say, &streams));
}

}  // namespace farend
