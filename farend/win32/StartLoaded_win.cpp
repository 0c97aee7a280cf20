// Implemented: the far end loaded from its DLL, only when the option asks
// for the page.
#include <windows.h>

#include <string>

#include "farend/Start.h"
#include "farend/win32/Module_win.h"
#include "platform/win32/Paths_win.h"
#include "platform/win32/Text_win.h"

namespace farend {

namespace {

// The DLL from the program's own folder, by its full path: never from the
// search path, where the current folder or PATH could hold another. Empty
// when the program's folder is not known.
std::wstring ModulePath() {
  std::wstring path = winpath::ProgramFile();
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  path.resize(slash + 1);
  return path + kModuleFile;
}

void NotStarted(const std::wstring& path, const std::string& why) {
  SayOnStandardStreams(
      true, ("far end: not started: " + wintext::Utf8(path) + ": " + why + "\n").c_str());
}

}  // namespace

std::unique_ptr<Running> Start(std::optional<unsigned short> port) {
  if (!port) return nullptr;
  const std::wstring path = ModulePath();
  if (path.empty()) {
    NotStarted(kModuleFile, "the program's own folder is not known");
    return nullptr;
  }
  // Kept loaded to the end of the process: the page's thread and objects
  // live in it, and Windows unloads it at exit.
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    const DWORD error = GetLastError();
    NotStarted(path, wintext::SystemErrorText(error) + " (error " + std::to_string(error) + ")");
    return nullptr;
  }
  auto start =
      reinterpret_cast<ModuleStart>(reinterpret_cast<void*>(GetProcAddress(module, kModuleEntry)));
  if (start == nullptr) {
    NotStarted(path, std::string("not this program's, ") + kModuleEntry + " is missing");
    return nullptr;
  }
  return std::unique_ptr<Running>(start(*port, SayOnStandardStreams));
}

}  // namespace farend
