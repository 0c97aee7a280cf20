// TBComPort on Windows: the port opened for exclusive use and driven by
// EscapeCommFunction and GetCommModemStatus only. Nothing here calls
// SetCommState: the port's line settings stay as the system holds them, since
// the box is driven by the lines alone.

#include <windows.h>

#include "platform/serial/EComPort.h"
#include "platform/serial/SerialBackend.h"
#include "platform/serial/Win32Calls.h"
#include "platform/win32/Text.h"

namespace serial::backend {

const char* const kDefaultDeviceMapRoot = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
// Names above COM9 are reached only through the device namespace.
const char* const kDefaultDeviceDir = "\\\\.\\";
const char* const kDefaultLockDir = "";

static_assert(kCtsOn == MS_CTS_ON && kDsrOn == MS_DSR_ON && kRingOn == MS_RING_ON &&
              kRlsdOn == MS_RLSD_ON);

namespace {

namespace msg = comport_messages;

HANDLE AsHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

Handle OpenDevice(const std::string& port, const Location& where) {
  if (port.empty()) throw EComPort(msg::kNoSuchPort);
  const std::wstring path = win32::Wide(where.device_dir + port);
  const HANDLE handle = CurrentWin32Calls().CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                        0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) throw EComPort(msg::kNoSuchPort);
    if (error == ERROR_ACCESS_DENIED) throw EComPort(msg::kBusy);
    std::string text = "Не удалось открыть порт " + port;
    const std::string reason = win32::SystemErrorText(error);
    if (!reason.empty()) text += ": " + reason;
    throw EComPort(text + " (код " + std::to_string(error) + ")");
  }
  return reinterpret_cast<Handle>(handle);
}

ReleaseFailure ReleaseDevice(Handle handle) {
  const Win32Calls& os = CurrentWin32Calls();
  const HANDLE port = AsHandle(handle);
  ReleaseFailure failure = ReleaseFailure::kNone;
  if (!os.EscapeCommFunction(port, CLRDTR) || !os.EscapeCommFunction(port, CLRRTS))
    failure = ReleaseFailure::kLines;
  else if (!os.PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
    failure = ReleaseFailure::kPurge;
  os.CloseHandle(port);
  return failure;
}

bool SetOutput(Handle handle, Output line, bool on) {
  const DWORD function = line == Output::kDTR ? (on ? SETDTR : CLRDTR) : (on ? SETRTS : CLRRTS);
  return CurrentWin32Calls().EscapeCommFunction(AsHandle(handle), function) != FALSE;
}

bool ReadInputs(Handle handle, unsigned& status) {
  DWORD bits = 0;
  if (!CurrentWin32Calls().GetCommModemStatus(AsHandle(handle), &bits)) return false;
  status = bits & (kCtsOn | kDsrOn | kRingOn | kRlsdOn);
  return true;
}

}  // namespace serial::backend
