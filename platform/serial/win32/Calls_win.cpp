/*
 * Keeps the Win32 functions the serial backend calls in one constant table, plus a process-wide
 * atomic pointer to the table in use; SetWin32Calls swaps that pointer, with null restoring the
 * system table, and CurrentWin32Calls reads it.
 */
#include "platform/serial/win32/Calls_win.h"

#include <atomic>

namespace serial {

namespace {

constexpr Win32Calls kSystem = {::CreateFileW,   ::CloseHandle,        ::EscapeCommFunction,
                                ::PurgeComm,     ::GetCommModemStatus, ::RegOpenKeyExW,
                                ::RegEnumValueW, ::RegCloseKey};

std::atomic<const Win32Calls*> current{&kSystem};

}  // namespace

const Win32Calls& SystemWin32Calls() { return kSystem; }

const Win32Calls& CurrentWin32Calls() { return *current.load(std::memory_order_acquire); }

void SetWin32Calls(const Win32Calls* table) {
  current.store(table != nullptr ? table : &kSystem, std::memory_order_release);
}

}  // namespace serial
