#pragma once

// Pseudo-terminals stand in for serial ports here, but the port component
// refuses a tty without modem lines. While one of these lives, the modem-line
// requests of this process are answered from bits kept here; everything else
// of the pty stays real (open, flock, the exclusive flag, the line settings).

#include <sys/ioctl.h>

#include "platform/serial/posix/Syscalls_posix.h"

class PtyModemLines {
 public:
  PtyModemLines() {
    table_ = serial::SystemPosixSyscalls();
    table_.ioctl = Ioctl;
    serial::SetPosixSyscalls(&table_);
  }
  ~PtyModemLines() { serial::SetPosixSyscalls(nullptr); }
  PtyModemLines(const PtyModemLines&) = delete;
  PtyModemLines& operator=(const PtyModemLines&) = delete;

 private:
  static int Ioctl(int fd, unsigned long request, void* arg) {
    static int outputs = 0;
    switch (request) {
      case TIOCMGET:
        *static_cast<int*>(arg) = outputs;
        return 0;
      case TIOCMBIS:
        outputs |= *static_cast<int*>(arg);
        return 0;
      case TIOCMBIC:
        outputs &= ~*static_cast<int*>(arg);
        return 0;
      default:
        return serial::SystemPosixSyscalls().ioctl(fd, request, arg);
    }
  }
  serial::PosixSyscalls table_;
};
