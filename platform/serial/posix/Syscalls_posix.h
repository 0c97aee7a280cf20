#pragma once

#include <sys/types.h>

struct termios;

namespace serial {

// The only way the posix serial backend reaches the OS for a port, so that
// tests can count the calls and fail any one of them. The functions keep the
// system's conventions: -1 with errno set on failure.
struct PosixSyscalls {
  int (*open)(const char* path, int flags);
  int (*close)(int fd);
  // `arg` is the pointer the request takes, or the request's integer value
  // cast to a pointer (TCFLSH), or null (TIOCEXCL).
  int (*ioctl)(int fd, unsigned long request, void* arg);
  int (*flock)(int fd, int operation);
  // Used to tell whether the owner of a UUCP lock file is alive.
  int (*kill)(pid_t pid, int signal);
  // The line settings, for CLOCAL alone.
  int (*tcgetattr)(int fd, termios* settings);
  int (*tcsetattr)(int fd, int when, const termios* settings);
};

// The table that calls the system.
const PosixSyscalls& SystemPosixSyscalls();
// The table in use; SystemPosixSyscalls() unless replaced.
const PosixSyscalls& CurrentPosixSyscalls();
// Replaces the table for the whole process (the pointer must stay valid until
// replaced again); nullptr goes back to SystemPosixSyscalls().
void SetPosixSyscalls(const PosixSyscalls* table);

}  // namespace serial
