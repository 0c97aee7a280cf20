// TBComPort on Windows: the port opened for exclusive use and driven by
// EscapeCommFunction and GetCommModemStatus only; a port whose driver cannot
// report the lines is refused at Open. Nothing here calls SetCommState: the
// port's line settings stay as the system holds them, since the box is driven
// by the lines alone.

#include <windows.h>

#include "platform/serial/EComPort.h"
#include "platform/serial/SerialBackend.h"
#include "platform/serial/win32/Calls_win.h"
#include "platform/win32/Text_win.h"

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

// Some ports open but have no modem-line control: virtual ports of some
// Bluetooth stacks and modem emulators, and under Wine every port led to a
// pseudo-terminal. Such a port cannot carry the box; refusing it here lets
// the search pass over it, where a failing SETRTS would end in a failing
// Close and the start-up with it. These are the answers that mean "this
// driver cannot do it"; any other failure of the reading is left to the
// line calls that follow.
bool ReportsModemLines(HANDLE port) {
  DWORD bits = 0;
  if (CurrentWin32Calls().GetCommModemStatus(port, &bits)) return true;
  switch (::GetLastError()) {
    // A driver that declines the request (STATUS_NOT_SUPPORTED); Wine's
    // answer for a tty whose driver says ENOTTY, as every pseudo-terminal does.
    case ERROR_NOT_SUPPORTED:
    // A driver with no handler for the serial requests at all
    // (STATUS_INVALID_DEVICE_REQUEST, STATUS_NOT_IMPLEMENTED).
    case ERROR_INVALID_FUNCTION:
    // Wine's answer for a tty whose driver says EINVAL, the other way a Linux
    // driver without modem lines refuses them.
    case ERROR_INVALID_PARAMETER:
      return false;
    default:
      return true;
  }
}

}  // namespace

Handle OpenDevice(const std::string& port, const Location& where) {
  if (port.empty()) throw EComPort(ComPortError::kNoSuchPort, msg::kNoSuchPort);
  const std::wstring path = wintext::Wide(where.device_dir + port);
  const HANDLE handle = CurrentWin32Calls().CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                        0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) throw EComPort(ComPortError::kNoSuchPort, msg::kNoSuchPort);
    if (error == ERROR_ACCESS_DENIED) throw EComPort(ComPortError::kBusy, msg::kBusy);
    std::string text = "Не удалось открыть порт " + port;
    const std::string reason = wintext::SystemErrorText(error);
    if (!reason.empty()) text += ": " + reason;
    throw EComPort(ComPortError::kOpenFailed, text + " (код " + std::to_string(error) + ")");
  }
  if (!ReportsModemLines(handle)) {
    CurrentWin32Calls().CloseHandle(handle);
    throw EComPort(ComPortError::kNoModemLines, msg::NoModemLines(port));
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
