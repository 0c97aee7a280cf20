#pragma once

// What keeps a port from us without it ever being opened. TBComPort::Open
// refuses such a port as busy; the line monitor names the cause. One reading
// serves both, so the monitor never tells a story the program does not act on.

#include <sys/types.h>

#include <optional>
#include <string>

namespace serial::backend {

// The live process whose UUCP lock file holds `port` (ASCII or old binary
// PID). None when there is no lock, when it is stale, or when it is our own.
std::optional<pid_t> UucpLockHolder(const std::string& port, const std::string& lock_dir);

// Whether the device map marks `port` as the kernel's console; toggling its
// lines would disturb the console.
bool IsKernelConsole(const std::string& port, const std::string& device_map_root);

}  // namespace serial::backend
