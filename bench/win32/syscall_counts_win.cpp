// Counts what the Win32 port code asks of the system per scan step: the seam's
// table is replaced by a tester box that answers on its modem lines, so the
// whole of TBComPort runs as in the field while no port is opened. Prints
// JSON, like its POSIX twin.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bench/QuietView.h"
#include "platform/app/Clock.h"
#include "platform/serial/TBComPort.h"
#include "platform/serial/win32/Calls_win.h"
#include "portlines/ComPortLines.h"
#include "tester/Scan.h"
#include "tester/Search.h"

namespace {

// Our own markers: no call ever sees them as real handles.
const HANDLE kPort = reinterpret_cast<HANDLE>(0x5e71);
// An opaque marker handed out by OpenKey. EnumValue and CloseKey receive it back and ignore it.
const HKEY kMap = reinterpret_cast<HKEY>(0x3a9);

// One shared box stands behind every handle. calls counts every fake call, and escapes, status and
// other split that total by kind.
struct Box {
  unsigned wires = 12;
  // Starting at 5 rather than at home means the search's count has to step round to home.
  unsigned position = 5;
  std::optional<unsigned> probe;
  bool dtr = false;
  long calls = 0, escapes = 0, status = 0, other = 0;
};

Box box;

HANDLE WINAPI Open(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  ++box.calls, ++box.other;
  return kPort;
}

BOOL WINAPI Close(HANDLE) {
  ++box.calls, ++box.other;
  return TRUE;
}

BOOL WINAPI Escape(HANDLE, DWORD function) {
  ++box.calls, ++box.escapes;
  // Only a rising DTR edge steps the box: from 12 it wraps to 1. Other escape functions are
  // counted but leave dtr as it was.
  if (function == SETDTR && !box.dtr) box.position = box.position % box.wires + 1;
  if (function == SETDTR || function == CLRDTR) box.dtr = function == SETDTR;
  return TRUE;
}

BOOL WINAPI Purge(HANDLE, DWORD) {
  ++box.calls, ++box.other;
  return TRUE;
}

BOOL WINAPI ModemStatus(HANDLE, LPDWORD bits) {
  ++box.calls, ++box.status;
  *bits = 0;
  // Unlike the POSIX box, the outputs are not echoed back here. Only the inputs appear.
  if (box.position == box.wires) *bits |= MS_DSR_ON | MS_RLSD_ON;
  if (box.probe && *box.probe == box.position) *bits |= MS_CTS_ON;
  return TRUE;
}

LSTATUS WINAPI OpenKey(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY key) {
  ++box.calls, ++box.other;
  *key = kMap;
  return ERROR_SUCCESS;
}

// One port, COM3.
LSTATUS WINAPI EnumValue(HKEY, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type,
                         LPBYTE data, LPDWORD dataSize) {
  ++box.calls, ++box.other;
  // Exactly one value exists, at index 0. Any later index ends the enumeration.
  if (index > 0) return ERROR_NO_MORE_ITEMS;
  static const wchar_t valueName[] = L"\\Device\\Serial2";
  static const wchar_t valueData[] = L"COM3";
  // nameLength is in characters and must leave room for the terminator, while dataSize is in
  // bytes. If either is too short, nothing is written.
  if (*nameLength < std::size(valueName) || *dataSize < sizeof valueData) return ERROR_MORE_DATA;
  std::copy(std::begin(valueName), std::end(valueName), name);
  *nameLength = std::size(valueName) - 1;
  std::copy_n(reinterpret_cast<const BYTE*>(valueData), sizeof valueData, data);
  *dataSize = sizeof valueData;
  *type = REG_SZ;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI CloseKey(HKEY) {
  ++box.calls, ++box.other;
  return ERROR_SUCCESS;
}

// The entries must follow Win32Calls' field order, because aggregate initialization fills fields
// in declaration order.
const serial::Win32Calls kBox = {Open,        Close,   Escape,    Purge,
                                 ModemStatus, OpenKey, EnumValue, CloseKey};

}  // namespace

int main(int argc, char** argv) {
  // A missing argument gives 10 turns. A value of 0 or junk still gives one.
  const int turns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  serial::SetWin32Calls(&kBox);
  bench::CountingClock clock;
  app::SetCurrentClock(&clock);
  bench::QuietView view;

  long homeSteps = 0, offSteps = 0, homeCalls = 0, offCalls = 0;
  long minCalls = 1 << 30, maxCalls = 0;
  {
    serial::TBComPort port;
    portlines::ComPortLines lines(port);
    tester::TesterState state;
    std::vector<std::string> names;
    if (!tester::SearchAndCount(lines, names, state, view) || state.WireCount != box.wires) {
      std::fprintf(stderr, "the search did not find the 12-wire box\n");
      return 1;
    }
    // Sleeps from the search are dropped so the figure covers the scan steps only.
    clock.sleeps = 0;
    const long steps = static_cast<long>(turns) * box.wires;
    for (long i = 0; i < steps; ++i) {
      const long before = box.calls;
      tester::ScanStep(lines, state, view);
      // Every fake call adds to box.calls, so this difference is all the port work done by one
      // step.
      const long calls = box.calls - before;
      minCalls = std::min(minCalls, calls);
      maxCalls = std::max(maxCalls, calls);
      (box.position == box.wires ? homeSteps : offSteps) += 1;
      (box.position == box.wires ? homeCalls : offCalls) += calls;
    }
  }
  // The real calls and clock are put back after the port has been destroyed, so its closing runs
  // through the fakes too.
  serial::SetWin32Calls(nullptr);
  app::SetCurrentClock(nullptr);
  std::printf(
      "{\"turns\": %d, \"wires\": %u, \"scan\": {\"steps_off_home\": %ld, \"calls_off_home\": %ld,"
      " \"steps_at_home\": %ld, \"calls_at_home\": %ld, \"min_calls\": %ld, \"max_calls\": %ld,"
      " \"sleeps\": %ld, \"escapes\": %ld, \"modem_status\": %ld, \"other\": %ld}}\n",
      turns, box.wires, offSteps, offCalls, homeSteps, homeCalls, minCalls, maxCalls, clock.sleeps,
      box.escapes, box.status, box.other);
  return 0;
}
