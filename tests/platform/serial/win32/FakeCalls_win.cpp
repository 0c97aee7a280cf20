/*
 * Fakes the Win32 calls for the serial backend's tests. Constructing a FakeWin32 installs a table
 * of its static functions through serial::SetWin32Calls and makes that instance current;
 * destruction removes both. Each fake logs its call as text through Fails, which also picks the
 * one call, counted across all functions, that fails with the chosen error. Port calls act only on
 * the one handle CreateFileW hands out, and registry enumeration serves the map's entries through
 * AnswerValue.
 */
#include "FakeCalls_win.h"

#include <cstring>

#include "platform/win32/Text_win.h"

namespace {

// Handles the fake hands out; any value the real system would not.
const HANDLE kPort = reinterpret_cast<HANDLE>(0x5150);
const HKEY kMapKey = reinterpret_cast<HKEY>(0x6160);

// Lower-case hex with a 0x prefix, e.g. 0xc0000000; 16 chars hold any 32-bit value.
std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
  return text;
}

// Any code other than the four line functions is logged as hex.
std::string EscapeName(DWORD function) {
  switch (function) {
    case SETDTR:
      return "SETDTR";
    case CLRDTR:
      return "CLRDTR";
    case SETRTS:
      return "SETRTS";
    case CLRRTS:
      return "CLRRTS";
    default:
      return Hex(function);
  }
}

}  // namespace

LSTATUS AnswerValue(const std::wstring& valueName, const std::wstring& valueData, DWORD valueType,
                    LPWSTR name, LPDWORD nameLength, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  // Data as the registry stores it, with its terminating zero.
  const DWORD bytes = static_cast<DWORD>((valueData.size() + 1) * sizeof(wchar_t));
  // The name buffer must also fit the terminating zero: a 4-character name needs at least 5. A
  // short buffer reports only the data size and leaves *nameLength unchanged.
  if (*nameLength <= valueName.size() || *dataSize < bytes) {
    *dataSize = bytes;
    return ERROR_MORE_DATA;
  }
  // The terminator is copied, but *nameLength counts characters without it.
  std::memcpy(name, valueName.c_str(), (valueName.size() + 1) * sizeof(wchar_t));
  *nameLength = static_cast<DWORD>(valueName.size());
  std::memcpy(data, valueData.c_str(), bytes);
  *dataSize = bytes;
  *type = valueType;
  return ERROR_SUCCESS;
}

FakeWin32* FakeWin32::current_ = nullptr;

FakeWin32::FakeWin32()
    : table_{CreateFileW,        CloseHandle,   EscapeCommFunction, PurgeComm,
             GetCommModemStatus, RegOpenKeyExW, RegEnumValueW,      RegCloseKey} {
  current_ = this;
  serial::SetWin32Calls(&table_);
}

FakeWin32::~FakeWin32() {
  serial::SetWin32Calls(nullptr);
  current_ = nullptr;
}

// The functions reach the newest FakeWin32 through this one pointer, which its destructor clears.
bool FakeWin32::Fails(const std::string& call) {
  current_->calls.push_back(call);
  // failingCall 0 never matches, because the count is at least 1 after the push: 0 means no call
  // fails.
  if (current_->calls.size() != current_->failingCall) return false;
  ::SetLastError(current_->failure);
  return true;
}

HANDLE WINAPI FakeWin32::CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                                     DWORD disposition, DWORD flags, HANDLE) {
  if (Fails("CreateFileW(" + wintext::Utf8(name) + ", " + Hex(access) + ", " + Hex(share) + ", " +
            Hex(disposition) + ", " + Hex(flags) + ")"))
    return INVALID_HANDLE_VALUE;
  return kPort;
}

BOOL WINAPI FakeWin32::CloseHandle(HANDLE handle) {
  return !Fails(handle == kPort ? "CloseHandle(port)" : "CloseHandle(?)");
}

BOOL WINAPI FakeWin32::EscapeCommFunction(HANDLE handle, DWORD function) {
  // A foreign handle fails without being logged or counted.
  return handle == kPort && !Fails("EscapeCommFunction(" + EscapeName(function) + ")");
}

BOOL WINAPI FakeWin32::PurgeComm(HANDLE handle, DWORD flags) {
  return handle == kPort && !Fails("PurgeComm(" + Hex(flags) + ")");
}

BOOL WINAPI FakeWin32::GetCommModemStatus(HANDLE handle, LPDWORD status) {
  if (handle != kPort || Fails("GetCommModemStatus")) return FALSE;
  *status = current_->modemStatus;
  return TRUE;
}

LSTATUS WINAPI FakeWin32::RegOpenKeyExW(HKEY parent, LPCWSTR name, DWORD, REGSAM, PHKEY key) {
  const std::string root = parent == HKEY_LOCAL_MACHINE ? "HKLM\\" : "?\\";
  // The chosen failure comes before mapExists. A missing map answers ERROR_FILE_NOT_FOUND only
  // after the call has been logged.
  if (Fails("RegOpenKeyExW(" + root + wintext::Utf8(name) + ")")) return current_->failure;
  if (!current_->mapExists) return ERROR_FILE_NOT_FOUND;
  *key = kMapKey;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI FakeWin32::RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength,
                                        LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (key != kMapKey) return ERROR_INVALID_HANDLE;
  if (Fails("RegEnumValueW(" + std::to_string(index) + ")")) return current_->failure;
  // Reading past the end ends the enumeration, yet the call still counts.
  if (index >= current_->map.size()) return ERROR_NO_MORE_ITEMS;
  const auto& [valueName, valueData] = current_->map[index];
  return AnswerValue(valueName, valueData, current_->mapType, name, nameLength, type, data,
                     dataSize);
}

LSTATUS WINAPI FakeWin32::RegCloseKey(HKEY key) {
  // The close is logged and counted but never fails, even when it is the failing call.
  current_->calls.push_back(key == kMapKey ? "RegCloseKey(map)" : "RegCloseKey(?)");
  return ERROR_SUCCESS;
}
