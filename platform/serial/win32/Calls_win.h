#pragma once

#include <windows.h>

namespace serial {

// The only way the Win32 serial backend reaches the system, so that tests
// can count the calls and fail any one of them. The functions keep the
// system's conventions: a failure returns FALSE (or INVALID_HANDLE_VALUE, or
// an error code from the registry calls) with the last error set.
struct Win32Calls {
  HANDLE(WINAPI* CreateFileW)
  (LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
   DWORD flags, HANDLE templateFile);
  BOOL(WINAPI* CloseHandle)(HANDLE handle);
  BOOL(WINAPI* EscapeCommFunction)(HANDLE handle, DWORD function);
  BOOL(WINAPI* PurgeComm)(HANDLE handle, DWORD flags);
  BOOL(WINAPI* GetCommModemStatus)(HANDLE handle, LPDWORD status);
  LSTATUS(WINAPI* RegOpenKeyExW)
  (HKEY parent, LPCWSTR name, DWORD options, REGSAM access, PHKEY key);
  LSTATUS(WINAPI* RegEnumValueW)
  (HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved, LPDWORD type,
   LPBYTE data, LPDWORD dataSize);
  LSTATUS(WINAPI* RegCloseKey)(HKEY key);
};

// The table that calls the system.
const Win32Calls& SystemWin32Calls();
// The table in use; SystemWin32Calls() unless replaced.
const Win32Calls& CurrentWin32Calls();
// Replaces the table for the whole process (the pointer must stay valid until
// replaced again); nullptr goes back to SystemWin32Calls().
void SetWin32Calls(const Win32Calls* table);

}  // namespace serial
