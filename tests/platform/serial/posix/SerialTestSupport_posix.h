#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/serial/TBComPort.h"
#include "platform/serial/posix/Syscalls_posix.h"
#include "tests/platform/serial/FailureKinds.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

namespace serial_test {

using ::TempDir;
using namespace ::serial;

void MakeDir(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
void MakeSymlink(const std::string& target, const std::string& link);

using ::Pty;

// A machine of our own: a device map, a device directory and a lock
// directory in a temp dir; ports are added as needed.
class FakeMachine {
 public:
  FakeMachine();
  std::string map_root() const { return dir_ / "map"; }
  std::string device_dir() const { return dir_ / "dev"; }
  std::string lock_dir() const { return dir_ / "lock"; }
  std::string DevicePath(const std::string& name) const { return device_dir() + "/" + name; }

  // A map entry with a device link, and /dev/<name> pointing at `node`
  // (nothing in /dev when `node` is empty).
  void AddPort(const std::string& name, const std::string& node);
  void SetConsole(const std::string& name, const std::string& value);
  void WriteLock(const std::string& name, const std::string& content);
  void Configure(TBComPort& port, const std::string& name) const;

 private:
  TempDir dir_;
};

// Replaces the syscall table for as long as it lives and records every call.
// In pass-through mode the calls go on to the system; in fake-device mode
// open hands out fake descriptors, and the ioctls and line settings answer
// from state kept here, so modem lines can be tested without hardware. In
// fake-lines mode the device is real (a pty) but the TIOCM* requests answer
// from the fake bits: a pty that behaves as a port with modem lines.
class SyscallRecorder {
 public:
  enum class Mode { kPassThrough, kFakeDevice, kFakeLines };
  enum class Kind { kOpen, kClose, kIoctl, kFlock, kKill, kTcgetattr, kTcsetattr };
  struct Call {
    Kind kind;
    int ordinal;  // 1-based among the calls of the same kind
    std::string path;
    int fd = -1;
    unsigned long request = 0;
    int value = 0;  // the int the request passes (bits for TIOCMBIS/BIC, TCFLSH's queue, flock
                    // op, c_cflag for tcsetattr)
  };

  explicit SyscallRecorder(Mode mode);
  ~SyscallRecorder();
  SyscallRecorder(const SyscallRecorder&) = delete;
  SyscallRecorder& operator=(const SyscallRecorder&) = delete;

  // Returns the errno to fail the call with, or 0 to let it run.
  std::function<int(const Call&)> fail;
  // TIOCM bits the fake device reports as asserted inputs.
  int modem_inputs = 0;
  // TIOCM bits of the fake device's outputs (DTR, RTS) as last set.
  int modem_outputs = 0;
  // The fake device's line settings: as a port fresh from the kernel, but
  // with CLOCAL clear, as a modem program would leave it.
  termios settings = FreshSettings();
  static termios FreshSettings();

  const std::vector<Call>& calls() const { return calls_; }
  int Count(Kind kind) const;
  int CountIoctl(unsigned long request) const;
  void Clear() { calls_.clear(); }
  // Fake descriptors still open.
  int open_fakes() const { return open_fakes_; }

 private:
  static int Open(const char* path, int flags);
  static int Close(int fd);
  static int Ioctl(int fd, unsigned long request, void* arg);
  static int Flock(int fd, int operation);
  static int Kill(pid_t pid, int signal);
  static int Tcgetattr(int fd, termios* settings);
  static int Tcsetattr(int fd, int when, const termios* settings);
  static SyscallRecorder* active_;
  Call& Record(Kind kind);
  int Failure(const Call& call) const { return fail ? fail(call) : 0; }

  Mode mode_;
  std::vector<Call> calls_;
  int next_fake_fd_ = 1000;
  int open_fakes_ = 0;
  PosixSyscalls table_;
};

// The message of the EComPort that `action` throws, its kind checked; "" when
// it throws none.
std::string ErrorOf(const std::function<void()>& action);

// A port open on a fake device that answers the TIOCM* requests as a real
// UART would; the calls of the open are forgotten.
class FakeUart : public testing::Test {
 protected:
  FakeUart() : os(SyscallRecorder::Mode::kFakeDevice) {
    machine.Configure(port, "ttyUSB0");
    port.Open();
    fd = os.calls().front().fd;
    os.Clear();
  }
  FakeMachine machine;
  SyscallRecorder os;
  TBComPort port;
  int fd = -1;
};

}  // namespace serial_test
