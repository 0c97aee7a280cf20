#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/serial/win32/Calls_win.h"
#include "sim/SimBox.h"

// The simulated box and the ports around it behind the serial back end's
// system seam: the device map lists the box's ports, CreateFileW opens one,
// EscapeCommFunction and GetCommModemStatus reach its lines. Every call that
// can fail is counted and logged, and any one of them can be made to fail.
class Win32Box {
 public:
  explicit Win32Box(sim::SimBox& box);
  ~Win32Box();
  Win32Box(const Win32Box&) = delete;
  Win32Box& operator=(const Win32Box&) = delete;

  // Every call by its function's name, in order.
  std::vector<std::string> calls;
  // The call (counted from 1) that fails, with that error; 0 for none.
  std::size_t failingCall = 0;
  DWORD failure = ERROR_GEN_FAILURE;
  // Handles opened and not yet given back with CloseHandle.
  int openHandles = 0;
  // Called after each counted call is logged.
  std::function<void()> onCall;

 private:
  static Win32Box* current_;
  static bool Fails(const char* function);
  static DWORD ErrorOf(const std::exception& e);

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

  sim::SimPort port_;
  std::vector<std::string> names_;  // the map as the last opening of its key found it
  serial::Win32Calls table_;
};
