/*
 * Opens a pseudo-terminal master and unlocks its slave so another program can open it. The object
 * keeps the slave's path and closes the master when it ends.
 */
#include "tests/support/Pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

Pty::Pty() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    if (master_ >= 0) ::close(master_);
    throw std::runtime_error("no pseudo-terminal");
  }
  slave_ = ::ptsname(master_);
}

Pty::~Pty() { ::close(master_); }
