/*
 * Routes each POSIX call the serial backend makes through a table of function pointers. kSystem
 * wraps the real calls, and a process-wide atomic pointer names the table in use. Set stores that
 * pointer with release order and Current loads it with acquire order, so a thread that loads a
 * table sees all of its entries filled in.
 */
#include "platform/serial/posix/Syscalls_posix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

namespace serial {

namespace {

// open and ioctl are variadic in the system headers, so these wrappers give every entry the fixed
// signature the table's pointers take.
int SystemOpen(const char* path, int flags) { return ::open(path, flags); }
int SystemClose(int fd) { return ::close(fd); }
int SystemIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int SystemFlock(int fd, int operation) { return ::flock(fd, operation); }
int SystemKill(pid_t pid, int signal) { return ::kill(pid, signal); }
int SystemTcgetattr(int fd, termios* settings) { return ::tcgetattr(fd, settings); }
int SystemTcsetattr(int fd, int when, const termios* settings) {
  return ::tcsetattr(fd, when, settings);
}

constexpr PosixSyscalls kSystem = {SystemOpen, SystemClose,     SystemIoctl,    SystemFlock,
                                   SystemKill, SystemTcgetattr, SystemTcsetattr};

std::atomic<const PosixSyscalls*> current{&kSystem};

}  // namespace

const PosixSyscalls& SystemPosixSyscalls() { return kSystem; }

const PosixSyscalls& CurrentPosixSyscalls() { return *current.load(std::memory_order_acquire); }

void SetPosixSyscalls(const PosixSyscalls* table) {
  // A null argument restores kSystem, so CurrentPosixSyscalls never dereferences null.
  current.store(table != nullptr ? table : &kSystem, std::memory_order_release);
}

}  // namespace serial
