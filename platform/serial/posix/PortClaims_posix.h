#pragma once

// The POSIX back end's view of who else claims a port: the kernel's console
// mark, UUCP lock files and other processes that have the device open.
// TBComPort::Open refuses a claimed port as busy before it opens the device;
// the line monitor names the claimant. One reading serves both, so the monitor
// never tells a story the program does not act on.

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

// Another process that has the character device `device_path` leads to open,
// found by the device's number among the /proc/*/fd we may read (every
// process's as root, our own user's otherwise). Names do not count: the holder
// may have opened the device under another one. Our own descriptors do not
// count either; a second port of ours is refused by the lock.
std::optional<pid_t> OpenFileHolder(const std::string& device_path);

// Writes our lock file for `port` when `lock_dir` lets us: the PID as ten
// characters and a line end, the form minicom, cu and friends honour. A stale
// lock is replaced. Returns the path written, or "" when there is none (no
// such folder, no permission). Sets `held` when a live process got the lock
// first; nothing is written then.
std::string TakeUucpLock(const std::string& port, const std::string& lock_dir, bool& held);

// Removes the lock file at `path` if it still names us.
void DropUucpLock(const std::string& path);

}  // namespace serial::backend
