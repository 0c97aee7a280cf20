/*
 * Finds the Windows media control layer's send and error-text functions in winmm.dll, loaded by
 * full path from the system folder, and keeps them in a function-local static. A process-wide
 * replacement for the send function is held in an atomic and takes priority, so tests can
 * intercept each command.
 */
#include "platform/media/win32/Calls_win.h"

#include <atomic>

#include "platform/media/EMCIDeviceError.h"
#include "platform/win32/Paths_win.h"
#include "platform/win32/Text_win.h"

namespace media {

namespace {

// Null means the system's function. Release on store and acquire on load let a replacement set on
// one thread be seen on another.
std::atomic<MciSendCommand> replaced{nullptr};

[[noreturn]] void Refuse(DWORD error) {
  const std::string text = wintext::SystemErrorText(error);
  throw EMCIDeviceError(MediaErrorKind::kNoDecoder, text.empty() ? "Unknown error code" : text);
}

std::wstring SystemFolder() {
  std::wstring folder = winpath::SystemFolder();
  if (folder.empty()) Refuse(::GetLastError());
  return folder;
}

template <typename Function>
Function Entry(HMODULE module, const char* name) {
  // GetProcAddress gives every entry one type; the DLL's own is the one named.
  auto* entry = reinterpret_cast<void*>(::GetProcAddress(module, name));
  // GetLastError is read straight after the failed call, before anything else can overwrite it.
  if (entry == nullptr) Refuse(::GetLastError());
  return reinterpret_cast<Function>(entry);
}

}  // namespace

MciEntries LoadMci(const std::wstring& path) {
  // Kept loaded to the end of the process, as an import would be.
  const HMODULE module = ::LoadLibraryW(path.c_str());
  if (module == nullptr) Refuse(::GetLastError());
  return {Entry<MciSendCommand>(module, "mciSendCommandW"),
          Entry<MciGetErrorString>(module, "mciGetErrorStringW")};
}

const MciEntries& SystemMci() {
  // If LoadMci throws, the static stays uninitialized and the next call tries again.
  static const MciEntries entries = LoadMci(SystemFolder() + L"\\winmm.dll");
  return entries;
}

MciSendCommand CurrentMciSendCommand() {
  // A replacement is checked first, so a test that sets one never loads winmm.
  if (const MciSendCommand function = replaced.load(std::memory_order_acquire)) return function;
  return SystemMci().sendCommand;
}

void SetMciSendCommand(MciSendCommand function) {
  replaced.store(function, std::memory_order_release);
}

}  // namespace media
