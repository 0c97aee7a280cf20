#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "platform/serial/win32/Calls_win.h"

// RegEnumValueW's answer for one value, as the registry gives it: the name
// and the data with its terminating zero, or ERROR_MORE_DATA with the size.
LSTATUS AnswerValue(const std::wstring& valueName, const std::wstring& valueData, DWORD valueType,
                    LPWSTR name, LPDWORD nameLength, LPDWORD type, LPBYTE data, LPDWORD dataSize);

// A system of our own behind the serial backend's seam: one port that opens,
// a device map, a log of every call, and any one call made to fail.
class FakeWin32 {
 public:
  FakeWin32();
  ~FakeWin32();
  FakeWin32(const FakeWin32&) = delete;
  FakeWin32& operator=(const FakeWin32&) = delete;

  // Every call as "Function(ARGS)", e.g. "EscapeCommFunction(CLRDTR)".
  std::vector<std::string> calls;
  // The call (counted from 1 across all functions) that fails, with that error.
  std::size_t failingCall = 0;
  DWORD failure = ERROR_GEN_FAILURE;
  // What GetCommModemStatus reports.
  DWORD modemStatus = 0;
  // The device map's values, in the order the registry gives them
  // (name, data); a key that is missing when `mapExists` is false.
  std::vector<std::pair<std::wstring, std::wstring>> map;
  bool mapExists = true;
  DWORD mapType = REG_SZ;

 private:
  static FakeWin32* current_;
  // Logs the call and tells whether it is the one to fail.
  static bool Fails(const std::string& call);

  static HANDLE WINAPI CreateFileW(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                   HANDLE);
  static BOOL WINAPI CloseHandle(HANDLE);
  static BOOL WINAPI EscapeCommFunction(HANDLE, DWORD);
  static BOOL WINAPI PurgeComm(HANDLE, DWORD);
  static BOOL WINAPI GetCommModemStatus(HANDLE, LPDWORD);
  static LSTATUS WINAPI RegOpenKeyExW(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
  static LSTATUS WINAPI RegEnumValueW(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE,
                                      LPDWORD);
  static LSTATUS WINAPI RegCloseKey(HKEY);

  serial::Win32Calls table_;
};
