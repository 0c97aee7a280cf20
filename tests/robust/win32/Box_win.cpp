/*
 * Stands in for the Win32 calls the serial back end makes, routing them to a simulated port on the
 * shared box. The constructor installs a table of this class's static functions through
 * SetWin32Calls and records itself in current_; the destructor removes both, so only one instance
 * can be current at a time. Each counted call passes through Fails, which logs the function name,
 * runs onCall, and can fail that call. Opens, line changes and modem reads go to the simulated
 * port, and its refusals become system error codes.
 */
#include "tests/robust/win32/Box_win.h"

#include <cstring>

#include "platform/serial/EComPort.h"
#include "platform/win32/Text_win.h"
#include "tests/platform/serial/win32/FakeCalls_win.h"

namespace {

// Fixed handle that CreateFileW returns and that the other calls check; any other handle is
// refused.
const HANDLE kPort = reinterpret_cast<HANDLE>(0x5150);
const HKEY kMapKey = reinterpret_cast<HKEY>(0x6160);

}  // namespace

// The table holds plain functions with no object argument, so they reach the instance through this
// pointer.
Win32Box* Win32Box::current_ = nullptr;

Win32Box::Win32Box(sim::SimBox& box)
    : port_(box), table_{CreateFileW,        CloseHandle,   EscapeCommFunction, PurgeComm,
                         GetCommModemStatus, RegOpenKeyExW, RegEnumValueW,      RegCloseKey} {
  current_ = this;
  serial::SetWin32Calls(&table_);
}

Win32Box::~Win32Box() {
  serial::SetWin32Calls(nullptr);
  current_ = nullptr;
}

// Calls are numbered from 1 because the name is pushed first: with failingCall 3, the third
// counted call fails. A failingCall of 0 never matches.
bool Win32Box::Fails(const char* function) {
  current_->calls.push_back(function);
  if (current_->onCall) current_->onCall();
  if (current_->calls.size() != current_->failingCall) return false;
  ::SetLastError(current_->failure);
  return true;
}

// The system's error for what the simulated port refused.
DWORD Win32Box::ErrorOf(const std::exception& e) {
  namespace msg = serial::comport_messages;
  if (std::strcmp(e.what(), msg::kBusy) == 0) return ERROR_ACCESS_DENIED;
  if (std::strcmp(e.what(), msg::kNoSuchPort) == 0) return ERROR_FILE_NOT_FOUND;
  return ERROR_GEN_FAILURE;
}

HANDLE WINAPI Win32Box::CreateFileW(LPCWSTR path, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                    HANDLE) {
  // The failure is decided before the simulated port is touched, so a failed open leaves it
  // unselected and closed.
  if (Fails("CreateFileW")) return INVALID_HANDLE_VALUE;
  std::string name = wintext::Utf8(path);
  // Drops the device prefix, so "\\.\ttyUSB0" reaches the simulated port as "ttyUSB0".
  if (name.rfind("\\\\.\\", 0) == 0) name = name.substr(4);
  try {
    current_->port_.SelectPort(name);
    current_->port_.Open();
  } catch (const std::exception& e) {
    ::SetLastError(ErrorOf(e));
    return INVALID_HANDLE_VALUE;
  }
  ++current_->openHandles;
  return kPort;
}

// The handle is given back whatever the answer: the program can do no more.
BOOL WINAPI Win32Box::CloseHandle(HANDLE handle) {
  if (handle != kPort) return FALSE;
  // The count drops before Fails, so a close that reports failure still releases the handle; the
  // port is closed either way and its errors are ignored.
  --current_->openHandles;
  const bool fails = Fails("CloseHandle");
  try {
    current_->port_.Close();
  } catch (const std::exception&) {
  }
  return !fails;
}

BOOL WINAPI Win32Box::EscapeCommFunction(HANDLE handle, DWORD function) {
  if (handle != kPort || Fails("EscapeCommFunction")) return FALSE;
  try {
    // Any other function code falls through to ERROR_INVALID_PARAMETER.
    switch (function) {
      case SETDTR:
      case CLRDTR:
        current_->port_.SetDTR(function == SETDTR);
        return TRUE;
      case SETRTS:
      case CLRRTS:
        current_->port_.SetRTS(function == SETRTS);
        return TRUE;
    }
  } catch (const std::exception& e) {
    ::SetLastError(ErrorOf(e));
    return FALSE;
  }
  ::SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL WINAPI Win32Box::PurgeComm(HANDLE handle, DWORD) {
  // Only counted and possibly failed; the simulated port is not touched.
  return handle == kPort && !Fails("PurgeComm");
}

BOOL WINAPI Win32Box::GetCommModemStatus(HANDLE handle, LPDWORD status) {
  if (handle != kPort || Fails("GetCommModemStatus")) return FALSE;
  try {
    const tester::ModemSignals s = current_->port_.ReadSignals();
    *status = ((s & tester::kCTS) ? MS_CTS_ON : 0) | ((s & tester::kDSR) ? MS_DSR_ON : 0) |
              ((s & tester::kRING) ? MS_RING_ON : 0) | ((s & tester::kDCD) ? MS_RLSD_ON : 0);
  } catch (const std::exception& e) {
    ::SetLastError(ErrorOf(e));
    return FALSE;
  }
  return TRUE;
}

LSTATUS WINAPI Win32Box::RegOpenKeyExW(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY key) {
  if (Fails("RegOpenKeyExW")) return current_->failure;
  // Takes a snapshot of the port names, which RegEnumValueW then reads by index.
  current_->port_.ListPorts(current_->names_);
  *key = kMapKey;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI Win32Box::RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                                       LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (key != kMapKey) return ERROR_INVALID_HANDLE;
  if (Fails("RegEnumValueW")) return current_->failure;
  if (index >= current_->names_.size()) return ERROR_NO_MORE_ITEMS;
  // Value names come only from the index; the port name is the value's data.
  const std::wstring valueName = L"\\Device\\Serial" + std::to_wstring(index);
  const std::wstring valueData = wintext::Wide(current_->names_[index]);
  return AnswerValue(valueName, valueData, REG_SZ, name, nameLength, type, data, dataSize);
}

// Not counted: the back end has nothing to do if closing the key fails.
LSTATUS WINAPI Win32Box::RegCloseKey(HKEY key) {
  return key == kMapKey ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
