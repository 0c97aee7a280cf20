/*
 * Builds a throwaway machine for the POSIX serial tests and intercepts the port's system calls.
 * FakeMachine lays out a device map, a device directory and a lock directory under a temp dir,
 * then points a TBComPort at them. SyscallRecorder installs a table of its own static functions
 * for as long as it lives; each of them reaches the live recorder through `active_`, logs the
 * call, and either fails it through the `fail` hook or forwards it according to the mode. ErrorOf
 * turns a thrown EComPort into its message so tests can compare text.
 */
#include "SerialTestSupport_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace serial_test {

namespace fs = std::filesystem;

// create_directories makes any missing parents and does nothing when the directory already exists,
// so repeated calls are harmless.
void MakeDir(const std::string& path) { fs::create_directories(path); }

void WriteFile(const std::string& path, const std::string& content) {
  // trunc makes a second write replace the earlier content rather than append to it.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // ofstream does not throw, so the stream state after the write covers both a failed open and a
  // failed write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void MakeSymlink(const std::string& target, const std::string& link) {
  // create_symlink throws if the link already exists, so adding the same port twice with a node
  // fails here.
  fs::create_symlink(target, link);
}

FakeMachine::FakeMachine() {
  // All three directories exist from construction on, so Configure can point a port at them before
  // any port is added.
  MakeDir(map_root());
  MakeDir(device_dir());
  MakeDir(lock_dir());
}

void FakeMachine::AddPort(const std::string& name, const std::string& node) {
  MakeDir(map_root() + "/" + name);
  MakeDir(map_root() + "/" + name + "/device");
  // The link lives in the fake device directory and points at `node`, for example a pty path,
  // under the port's own name.
  if (!node.empty()) MakeSymlink(node, DevicePath(name));
}

void FakeMachine::SetConsole(const std::string& name, const std::string& value) {
  WriteFile(map_root() + "/" + name + "/console", value);
}

void FakeMachine::WriteLock(const std::string& name, const std::string& content) {
  // The lock file is named LCK.. followed by the port name inside the fake lock directory.
  WriteFile(lock_dir() + "/LCK.." + name, content);
}

void FakeMachine::Configure(TBComPort& port, const std::string& name) const {
  port.SetDeviceMapRoot(map_root());
  port.SetDeviceDir(device_dir());
  port.SetLockDir(lock_dir());
  port.SetPort(name);
}

// Only one recorder can be live at a time: a second one takes over every call, and destroying
// either one clears the pointer and the table.
SyscallRecorder* SyscallRecorder::active_ = nullptr;

SyscallRecorder::SyscallRecorder(Mode mode) : mode_(mode) {
  // Aggregate initialisation is positional, so this order must match the field order of
  // PosixSyscalls.
  table_ = {Open, Close, Ioctl, Flock, Kill, Tcgetattr, Tcsetattr};
  // Set before the table is installed, so any call made through the table finds a recorder.
  active_ = this;
  SetPosixSyscalls(&table_);
}

SyscallRecorder::~SyscallRecorder() {
  SetPosixSyscalls(nullptr);
  active_ = nullptr;
}

int SyscallRecorder::Count(Kind kind) const {
  int n = 0;
  // The bool comparison adds 0 or 1 per call.
  for (const Call& call : calls_) n += call.kind == kind;
  return n;
}

int SyscallRecorder::CountIoctl(unsigned long request) const {
  int n = 0;
  for (const Call& call : calls_) n += call.kind == Kind::kIoctl && call.request == request;
  return n;
}

SyscallRecorder::Call& SyscallRecorder::Record(Kind kind) {
  // The ordinal counts earlier calls of the same kind plus one; after two ioctls the third gets 3.
  // The returned reference is filled in before anything else is recorded.
  Call call{kind, Count(kind) + 1, {}, -1, 0, 0};
  calls_.push_back(call);
  return calls_.back();
}

int SyscallRecorder::Open(const char* path, int flags) {
  SyscallRecorder& self = *active_;
  Call& call = self.Record(Kind::kOpen);
  call.path = path;
  call.value = flags;
  // The hook sees the call with its path and flags already set, so it can choose by ordinal or by
  // path. A failed open hands out no fake descriptor.
  if (const int error = self.Failure(call)) {
    errno = error;
    return -1;
  }
  // Pass-through and fake-lines open the real path; fake-device hands out 1000, 1001 and so on,
  // and counts them as open.
  if (self.mode_ != Mode::kFakeDevice) return call.fd = SystemPosixSyscalls().open(path, flags);
  ++self.open_fakes_;
  return call.fd = self.next_fake_fd_++;
}

int SyscallRecorder::Close(int fd) {
  SyscallRecorder& self = *active_;
  Call& call = self.Record(Kind::kClose);
  call.fd = fd;
  // Closing is never faked away: the descriptor goes even when "failing".
  const int error = self.Failure(call);
  int result = 0;
  if (self.mode_ != Mode::kFakeDevice)
    result = SystemPosixSyscalls().close(fd);
  else
    --self.open_fakes_;
  if (error) {
    errno = error;
    return -1;
  }
  return result;
}

int SyscallRecorder::Ioctl(int fd, unsigned long request, void* arg) {
  SyscallRecorder& self = *active_;
  Call& call = self.Record(Kind::kIoctl);
  call.fd = fd;
  call.request = request;
  // TIOCMBIS and TIOCMBIC pass a pointer to the bits, while TCFLSH passes the queue selector as
  // the pointer value itself, hence the intptr cast.
  if (request == TIOCMBIS || request == TIOCMBIC) call.value = *static_cast<int*>(arg);
  if (request == TCFLSH) call.value = static_cast<int>(reinterpret_cast<std::intptr_t>(arg));
  if (const int error = self.Failure(call)) {
    errno = error;
    return -1;
  }
  const bool modem = request == TIOCMBIS || request == TIOCMBIC || request == TIOCMGET;
  // Fake-lines forwards everything except the three modem requests; fake-device answers every
  // ioctl here, and any other request just returns 0.
  if (self.mode_ == Mode::kPassThrough || (self.mode_ == Mode::kFakeLines && !modem))
    return SystemPosixSyscalls().ioctl(fd, request, arg);
  if (request == TIOCMBIS) self.modem_outputs |= call.value;
  if (request == TIOCMBIC) self.modem_outputs &= ~call.value;
  // Inputs and outputs are merged, so with CTS as an input and DTR set as an output, a read
  // reports both.
  if (request == TIOCMGET) *static_cast<int*>(arg) = self.modem_inputs | self.modem_outputs;
  return 0;
}

int SyscallRecorder::Flock(int fd, int operation) {
  SyscallRecorder& self = *active_;
  Call& call = self.Record(Kind::kFlock);
  call.fd = fd;
  call.value = operation;
  if (const int error = self.Failure(call)) {
    errno = error;
    return -1;
  }
  // In fake-device mode the lock always succeeds without locking anything.
  if (self.mode_ != Mode::kFakeDevice) return SystemPosixSyscalls().flock(fd, operation);
  return 0;
}

int SyscallRecorder::Kill(pid_t pid, int signal) {
  SyscallRecorder& self = *active_;
  Call& call = self.Record(Kind::kKill);
  call.value = static_cast<int>(pid);
  if (const int error = self.Failure(call)) {
    errno = error;
    return -1;
  }
  // Kill reaches the system in every mode unless the hook fails it; only the pid is recorded.
  return SystemPosixSyscalls().kill(pid, signal);
}

termios SyscallRecorder::FreshSettings() {
  termios settings{};
  settings.c_cflag = B9600 | CS8 | CREAD | HUPCL;
  settings.c_iflag = ICRNL | IXON;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_lflag = ISIG | ICANON | ECHO;
  return settings;
}

int SyscallRecorder::Tcgetattr(int fd, termios* settings) {
  SyscallRecorder& self = *active_;
  Call& call = self.Record(Kind::kTcgetattr);
  call.fd = fd;
  if (const int error = self.Failure(call)) {
    errno = error;
    return -1;
  }
  if (self.mode_ != Mode::kFakeDevice) return SystemPosixSyscalls().tcgetattr(fd, settings);
  *settings = self.settings;
  return 0;
}

int SyscallRecorder::Tcsetattr(int fd, int when, const termios* settings) {
  SyscallRecorder& self = *active_;
  Call& call = self.Record(Kind::kTcsetattr);
  call.fd = fd;
  // Only c_cflag goes into the record; fake-device mode keeps the whole struct below.
  call.value = static_cast<int>(settings->c_cflag);
  if (const int error = self.Failure(call)) {
    errno = error;
    return -1;
  }
  if (self.mode_ != Mode::kFakeDevice) return SystemPosixSyscalls().tcsetattr(fd, when, settings);
  self.settings = *settings;
  return 0;
}

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EComPort& e) {
    // Only EComPort is caught; any other exception reaches the test.
    return MessageOf(e);
  }
  return "";
}

}  // namespace serial_test
