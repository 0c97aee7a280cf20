// TBComPort on pseudo-terminals: real open, busy, claim and close paths. A
// pty has no modem lines (every TIOCM* request on it fails with ENOTTY), so
// Open refuses it; most tests here answer those requests through the syscall
// seam, and keep the rest of the pty real.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "SerialTestSupport_posix.h"
#include "platform/serial/TBComPort.h"

namespace {

using namespace serial_test;
namespace msg = comport_messages;
using Kind = SyscallRecorder::Kind;
using Mode = SyscallRecorder::Mode;

// The name the port is known by; the fixture maps it to the pty's slave through AddPort.
const std::string kName = "ttyFAKE0";

// A pty that reports modem lines through the seam; `os` records every call.
class PtyPort : public testing::Test {
 protected:
  // Members are built in declaration order (machine, pty, os) before this body runs, so
  // pty.slave() is already valid here. kFakeLines makes the seam answer modem-line requests that a
  // real pty would reject.
  explicit PtyPort(Mode mode = Mode::kFakeLines) : os(mode) { machine.AddPort(kName, pty.slave()); }
  void Configure(TBComPort& port, const std::string& name = kName) {
    machine.Configure(port, name);
  }
  // Lock name in the UUCP form: "LCK.." followed by the port name, inside the machine's lock
  // directory.
  std::string LockFile(const std::string& name = kName) const {
    return machine.lock_dir() + "/LCK.." + name;
  }
  FakeMachine machine;
  Pty pty;
  SyscallRecorder os;
};

// The same pty as it is: no modem lines.
class BarePty : public PtyPort {
 protected:
  BarePty() : PtyPort(Mode::kPassThrough) {}
};

// Only EBADF means the descriptor is closed; success or any other error counts as open.
bool FdIsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Whether the tty's exclusive flag is set, read on a descriptor of our own
// (root opens an exclusive tty all the same; others get EBUSY).
bool Exclusive(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // Any open failure other than EBUSY reports the flag as clear.
  if (fd < 0) return errno == EBUSY;
  int exclusive = 0;
  const int result = ::ioctl(fd, TIOCGEXCL, &exclusive);
  ::close(fd);
  // The descriptor is closed before the check, so a failed expectation leaves nothing open.
  EXPECT_EQ(result, 0) << "TIOCGEXCL on " << path;
  return exclusive != 0;
}

termios SettingsOf(const std::string& path) {
  // Zero-initialised, so a failed open or tcgetattr returns all-zero settings after recording the
  // failure.
  termios settings{};
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(::tcgetattr(fd, &settings), 0);
  ::close(fd);
  return settings;
}

void SetCflag(const std::string& path, tcflag_t set, tcflag_t clear) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  termios settings{};
  ASSERT_EQ(::tcgetattr(fd, &settings), 0);
  // Clear wins over set for the same bit. For example, SetCflag(path, HUPCL, CLOCAL) sets HUPCL
  // and clears CLOCAL.
  settings.c_cflag = (settings.c_cflag | set) & ~clear;
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &settings), 0);
  ::close(fd);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string Ascii(pid_t pid) {
  char text[16];
  // The pid is right-aligned in ten characters and followed by a newline, the text form of a lock
  // file. For example, pid 1234 gives six blanks, then "1234\n". The eleven characters plus the
  // terminator fit in 16.
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

// A child process that has `path` open, plainly (no lock, no exclusive flag),
// until the object goes.
class PlainHolder {
 public:
  // The `ready` pipe carries one byte from child to parent saying whether the open worked. The
  // `release` pipe is held open by the parent until the destructor; closing it gives the child
  // EOF, and the child exits. If either pipe fails, pid_ stays -1 and holds_ stays false.
  explicit PlainHolder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      char c = fd >= 0 ? 'y' : 'n';
      // If the byte cannot be written, the parent reads EOF and holds() is false.
      if (::write(ready[1], &c, 1) != 1) ::_exit(2);
      (void)!::read(release_[0], &c, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char c = 'n';
    // Only a single 'y' counts. A child that dies before writing yields EOF, which counts as not
    // held.
    holds_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
  }
  // Closing the write end must come before waitpid, or the child would still be blocked in its
  // read and the wait would never return.
  ~PlainHolder() {
    ::close(release_[1]);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool holds() const { return holds_; }
  pid_t pid() const { return pid_; }

 private:
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool holds_ = false;
};

TEST_F(PtyPort, StoredPortIsCom2) {
  TBComPort port;
  // Without Configure, the port shows its built-in defaults.
  EXPECT_EQ(port.Port(), "COM2");
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(port.DeviceDir(), "/dev");
  EXPECT_EQ(port.LockDir(), "/var/lock");
}

TEST_F(PtyPort, OpenLocksReadsTheLinesOnceAndSetsClocalAlone) {
  SetCflag(pty.slave(), HUPCL, CLOCAL);  // as stty -clocal or a modem program leaves it
  const termios before = SettingsOf(pty.slave());
  TBComPort port;
  Configure(port);
  // The recorder is cleared so that only Open's own calls are checked.
  os.Clear();
  port.Open();
  EXPECT_TRUE(port.Connected());
  const auto& calls = os.calls();
  // Exactly six calls: open, flock, TIOCEXCL, TIOCMGET, tcgetattr, tcsetattr. There is no TIOCMBIS
  // or TIOCMBIC, so no line is driven.
  ASSERT_EQ(calls.size(), 6u);
  const auto& open = calls[0];
  EXPECT_EQ(open.kind, Kind::kOpen);
  EXPECT_EQ(open.path, machine.DevicePath(kName));
  EXPECT_EQ(open.value & O_ACCMODE, O_RDWR);
  EXPECT_TRUE(open.value & O_NOCTTY);
  EXPECT_TRUE(open.value & O_NONBLOCK);
  // The lock comes before the exclusive flag; the lines are read, never set.
  EXPECT_EQ(calls[1].kind, Kind::kFlock);
  EXPECT_EQ(calls[1].value, LOCK_EX | LOCK_NB);
  EXPECT_EQ(calls[2].request, static_cast<unsigned long>(TIOCEXCL));
  EXPECT_EQ(calls[3].request, static_cast<unsigned long>(TIOCMGET));
  EXPECT_EQ(calls[4].kind, Kind::kTcgetattr);
  EXPECT_EQ(calls[5].kind, Kind::kTcsetattr);
  for (const auto& call : calls) EXPECT_EQ(call.fd, open.fd);

  const termios after = SettingsOf(pty.slave());
  // CLOCAL is the only bit that changes; HUPCL and all other settings and speeds stay as they
  // were.
  EXPECT_EQ(after.c_cflag, before.c_cflag | CLOCAL);
  EXPECT_TRUE(after.c_cflag & HUPCL);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
}

TEST_F(PtyPort, OpenLeavesTheSettingsAloneWhenClocalIsSet) {
  SetCflag(pty.slave(), CLOCAL, 0);
  TBComPort port;
  Configure(port);
  os.Clear();
  port.Open();
  // With CLOCAL already set, Open reads the settings once and writes nothing back.
  EXPECT_EQ(os.Count(Kind::kTcgetattr), 1);
  EXPECT_EQ(os.Count(Kind::kTcsetattr), 0);
}

// The pass-through seam lets TIOCMGET reach the real pty and fail. Open must then undo everything
// it did.
TEST_F(BarePty, WithoutModemLinesOpenFailsAndLeavesNothingBehind) {
  TBComPort port, other;
  Configure(port);
  Configure(other);
  EXPECT_EQ(ErrorOf([&] { port.Open(); }),
            kName + " opened, but it does not report its modem lines");
  EXPECT_FALSE(port.Connected());
  // Opened, read once, given back; no line was set.
  ASSERT_EQ(os.Count(Kind::kOpen), 1);
  const int fd = os.calls().front().fd;
  EXPECT_EQ(os.CountIoctl(TIOCMGET), 1);
  EXPECT_EQ(os.CountIoctl(TIOCMBIS) + os.CountIoctl(TIOCMBIC), 0);
  EXPECT_EQ(os.CountIoctl(TIOCNXCL), 1);
  EXPECT_EQ(os.calls().back().kind, Kind::kClose);
  EXPECT_FALSE(FdIsOpen(fd));
  EXPECT_FALSE(Exclusive(pty.slave()));
  EXPECT_FALSE(Exists(LockFile()));
  // The second port gets the same error, not kBusy, which proves that the first attempt released
  // the device.
  EXPECT_EQ(ErrorOf([&] { other.Open(); }),
            kName + " opened, but it does not report its modem lines");
}

TEST_F(PtyPort, WhileOpenThePortIsExclusiveAndLockedThenNeither) {
  TBComPort port;
  Configure(port);
  port.Open();
  EXPECT_TRUE(Exclusive(pty.slave()));
  // The lock file holds this process's pid in text form.
  EXPECT_EQ(ReadFile(LockFile()), Ascii(::getpid()));
  os.Clear();
  port.Close();
  EXPECT_FALSE(Exclusive(pty.slave()));
  EXPECT_FALSE(Exists(LockFile()));
  // The flag goes before the descriptor, or it would outlive us; a fresh
  // pty has CLOCAL clear, which the open set and the close clears last.
  ASSERT_GE(os.calls().size(), 4u);
  // end()[-4] counts from the back. The third-from-last call is left unchecked.
  EXPECT_EQ(os.calls().end()[-4].request, static_cast<unsigned long>(TIOCNXCL));
  EXPECT_EQ(os.calls().end()[-2].kind, Kind::kTcsetattr);
  EXPECT_EQ(os.calls().back().kind, Kind::kClose);
}

struct ClocalFound {
  const char* label;
  bool set;
};

void PrintTo(const ClocalFound& c, std::ostream* out) { *out << c.label; }

class PtyClocal : public PtyPort, public testing::WithParamInterface<ClocalFound> {};

// What the next program finds: the settings as they were before the open,
// with HUPCL kept throughout.
TEST_P(PtyClocal, CloseLeavesTheSettingsAsFound) {
  // Both cases keep HUPCL; only the state of CLOCAL before the open differs.
  if (GetParam().set)
    SetCflag(pty.slave(), CLOCAL | HUPCL, 0);
  else
    SetCflag(pty.slave(), HUPCL, CLOCAL);
  const termios before = SettingsOf(pty.slave());
  TBComPort port;
  Configure(port);
  port.Open();
  const termios open = SettingsOf(pty.slave());
  EXPECT_TRUE(open.c_cflag & CLOCAL);
  EXPECT_TRUE(open.c_cflag & HUPCL);
  port.Close();
  const termios after = SettingsOf(pty.slave());
  // Close must restore the flags found before the open, whichever way CLOCAL was set.
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PtyClocal,
                         testing::Values(ClocalFound{"found_clear", false},
                                         ClocalFound{"found_set", true}),
                         [](const testing::TestParamInfo<ClocalFound>& info) {
                           return info.param.label;
                         });

TEST_F(PtyPort, LockFileIsWrittenOnlyWhereTheFolderLetsUs) {
  TBComPort port;
  Configure(port);
  // The lock directory does not exist, yet Open and Close still succeed; the lock file is written
  // only when it can be.
  port.SetLockDir(machine.lock_dir() + "/missing");
  EXPECT_NO_THROW(port.Open());
  EXPECT_TRUE(port.Connected());
  EXPECT_NO_THROW(port.Close());
}

TEST_F(PtyPort, StaleLockIsReplacedByOursAndGoesAtClose) {
  // The child is reaped before its pid is returned, so the pid no longer names a live process.
  const pid_t dead = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }();
  machine.WriteLock(kName, Ascii(dead));
  TBComPort port;
  Configure(port);
  port.Open();
  EXPECT_EQ(ReadFile(LockFile()), Ascii(::getpid()));
  port.Close();
  EXPECT_FALSE(Exists(LockFile()));
}

// No call reaches the seam and no lock file appears, so the test requires the holder to be found
// before the device is ever opened.
TEST_F(PtyPort, AProcessWithThePortOpenKeepsItBeforeItIsOpened) {
  // Opened under the pty's own name; we know the port by another.
  PlainHolder holder(pty.slave());
  ASSERT_TRUE(holder.holds());
  TBComPort port;
  Configure(port);
  os.Clear();
  EXPECT_EQ(ErrorOf([&] { port.Open(); }), msg::kBusy);
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(os.Count(Kind::kOpen), 0);
  EXPECT_FALSE(Exists(LockFile()));
}

// A descriptor this same process holds on the device does not count as another holder.
TEST_F(PtyPort, OurOwnDescriptorsOfThePortAreNoHolder) {
  const int mine = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(mine, 0);
  TBComPort port;
  Configure(port);
  EXPECT_NO_THROW(port.Open());
  EXPECT_TRUE(port.Connected());
  port.Close();
  ::close(mine);
}

TEST_F(PtyPort, OpenOnOpenPortDoesNothing) {
  TBComPort port;
  Configure(port);
  port.Open();
  os.Clear();
  // A second Open on an open port makes no calls at all.
  port.Open();
  EXPECT_TRUE(port.Connected());
  EXPECT_TRUE(os.calls().empty());
}

TEST_F(PtyPort, CloseTwiceIsSilentTheSecondTime) {
  TBComPort port;
  Configure(port);
  port.Open();
  EXPECT_NO_THROW(port.Close());
  os.Clear();
  // Only the first Close does any work; later ones return quietly and make no calls.
  EXPECT_NO_THROW(port.Close());
  EXPECT_NO_THROW(port.Close());
  EXPECT_TRUE(os.calls().empty());
}

TEST_F(PtyPort, ClosedPortMayBeSelectedAndOpenedAgain) {
  Pty second;
  machine.AddPort("ttyFAKE1", second.slave());
  TBComPort port;
  Configure(port);
  port.Open();
  EXPECT_NO_THROW(port.Close());
  // SetPort is accepted once the port is closed.
  port.SetPort("ttyFAKE1");
  EXPECT_NO_THROW(port.Open());
  EXPECT_TRUE(port.Connected());
  EXPECT_NO_THROW(port.Close());
  port.SetPort(kName);
  EXPECT_NO_THROW(port.Open());
  EXPECT_TRUE(port.Connected());
}

TEST_F(PtyPort, BusyWhileAnotherPortHoldsIt) {
  TBComPort holder, second;
  Configure(holder);
  Configure(second);
  holder.Open();
  os.Clear();
  EXPECT_EQ(ErrorOf([&] { second.Open(); }), msg::kBusy);
  EXPECT_FALSE(second.Connected());
  EXPECT_TRUE(holder.Connected());
  // Root gets past TIOCEXCL (others get EBUSY from open), so the flock is
  // what refuses; the failed attempt must not touch the exclusive flag of the
  // holder's tty, nor its lock file, and gives its fd back.
  EXPECT_EQ(os.CountIoctl(TIOCEXCL), 0);
  EXPECT_EQ(os.CountIoctl(TIOCNXCL), 0);
  // The refused attempt leaves the holder's lock file untouched.
  EXPECT_EQ(ReadFile(LockFile()), Ascii(::getpid()));
  ASSERT_EQ(os.Count(Kind::kOpen), 1);
  const int fd = os.calls().front().fd;
  // If the open itself failed, there is no descriptor to give back.
  if (fd >= 0) {
    ASSERT_EQ(os.Count(Kind::kClose), 1);
    EXPECT_EQ(os.calls().back().fd, fd);
    EXPECT_FALSE(FdIsOpen(fd));
  }
}

TEST_F(PtyPort, BusyWhileAnotherProcessHoldsTheLock) {
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const std::string path = machine.DevicePath(kName);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // The child takes only the flock and writes no lock file, so the flock alone must make the
    // port busy.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
    char c = 'x';
    if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    (void)!::read(release[0], &c, 1);  // until the parent lets go
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char c;
  // Blocks until the child reports. A child that exits early gives EOF and fails the assertion.
  ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the child could not lock the pty";

  TBComPort port;
  Configure(port);
  EXPECT_EQ(ErrorOf([&] { port.Open(); }), msg::kBusy);
  EXPECT_FALSE(port.Connected());

  ::close(release[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  // Exit status 0 means the child took the lock and let go only when released.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NO_THROW(port.Open());  // the lock went with the child
}

TEST_F(PtyPort, MissingPortDoesNotExist) {
  // A dangling node, an absent node, the default name COM2 and an empty name must all give
  // kNoSuchPort.
  MakeSymlink(machine.device_dir() + "/gone", machine.DevicePath("ttyUSB9"));
  for (const std::string name : {"ttyUSB7", "ttyUSB9", "COM2", ""}) {
    TBComPort port;
    Configure(port, name);
    EXPECT_EQ(ErrorOf([&] { port.Open(); }), msg::kNoSuchPort) << name;
    EXPECT_FALSE(port.Connected());
  }
}

struct ConsoleCase {
  const char* label;
  const char* console;
  bool busy;
};

void PrintTo(const ConsoleCase& c, std::ostream* out) { *out << c.label; }

class PtyConsole : public PtyPort, public testing::WithParamInterface<ConsoleCase> {};

// In the busy cases the port is refused with no call made at all. "Y\n" and "Y" count as busy;
// "N\n" and an empty file do not.
TEST_P(PtyConsole, KernelConsoleIsBusyWithoutOpeningTheDevice) {
  machine.SetConsole(kName, GetParam().console);
  TBComPort port;
  Configure(port);
  os.Clear();
  const std::string error = ErrorOf([&] { port.Open(); });
  if (GetParam().busy) {
    EXPECT_EQ(error, msg::kBusy);
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(os.Count(Kind::kOpen), 0);
    EXPECT_TRUE(os.calls().empty());
  } else {
    EXPECT_EQ(error, "");
    EXPECT_TRUE(port.Connected());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PtyConsole,
    testing::Values(ConsoleCase{"y_line", "Y\n", true}, ConsoleCase{"y", "Y", true},
                    ConsoleCase{"n_line", "N\n", false}, ConsoleCase{"empty", "", false}),
    [](const testing::TestParamInfo<ConsoleCase>& info) { return info.param.label; });

TEST_F(PtyPort, SelectWhileOpenIsRefusedAndLeavesThePortOpen) {
  TBComPort port, other;
  Configure(port);
  Configure(other);
  port.Open();
  // SetPort is refused while the port is open, even when the name is the current one.
  EXPECT_EQ(ErrorOf([&] { port.SetPort(kName); }), msg::kPortOpen);
  EXPECT_EQ(ErrorOf([&] { port.SetPort("ttyS1"); }), msg::kPortOpen);
  EXPECT_EQ(port.Port(), kName);
  EXPECT_TRUE(port.Connected());
  EXPECT_EQ(ErrorOf([&] { other.Open(); }), msg::kBusy);  // still held
}

struct LineCall {
  const char* label;
  std::function<void(TBComPort&)> call;
  const char* error;
};

// A failed DTR or RTS change gives kEscape; a failed status read gives kModemStatus.
const std::vector<LineCall> kLineCalls = {
    {"dtr_on", [](TBComPort& p) { p.SetDTR(true); }, msg::kEscape},
    {"dtr_off", [](TBComPort& p) { p.SetDTR(false); }, msg::kEscape},
    {"rts_on", [](TBComPort& p) { p.SetRTS(true); }, msg::kEscape},
    {"rts_off", [](TBComPort& p) { p.SetRTS(false); }, msg::kEscape},
    {"signals", [](TBComPort& p) { p.ModemStatus(); }, msg::kModemStatus},
};

TEST_F(PtyPort, LineCallsThatFailLeaveThePortOpen) {
  TBComPort port;
  Configure(port);
  port.Open();
  // From here on every ioctl fails with ENOTTY. Each call must still throw its own message and
  // leave the port connected.
  os.fail = [](const SyscallRecorder::Call& c) { return c.kind == Kind::kIoctl ? ENOTTY : 0; };
  for (const LineCall& line : kLineCalls) {
    EXPECT_EQ(ErrorOf([&] { line.call(port); }), line.error) << line.label;
    EXPECT_TRUE(port.Connected()) << line.label;
  }
}

TEST_F(PtyPort, LineCallsFailOnAClosedPortWithoutSyscalls) {
  TBComPort port;
  Configure(port);
  os.Clear();
  for (const LineCall& line : kLineCalls)
    EXPECT_EQ(ErrorOf([&] { line.call(port); }), line.error) << line.label;
  port.Open();
  EXPECT_NO_THROW(port.Close());
  for (const LineCall& line : kLineCalls)
    EXPECT_EQ(ErrorOf([&] { line.call(port); }), line.error) << "after close: " << line.label;
  os.Clear();
  // On a closed port each line call throws EComPort before any syscall.
  for (const LineCall& line : kLineCalls) EXPECT_THROW(line.call(port), EComPort);
  EXPECT_TRUE(os.calls().empty());
}

TEST_F(PtyPort, DtrClearFailingInCloseStillReleasesThePort) {
  TBComPort port, other;
  Configure(port);
  Configure(other);
  os.Clear();
  port.Open();
  const int fd = os.calls().front().fd;
  os.Clear();
  os.fail = [](const SyscallRecorder::Call& c) {
    // Only the TIOCMBIC that clears DTR fails; every other call goes through.
    return c.kind == Kind::kIoctl && c.request == TIOCMBIC && c.value == TIOCM_DTR ? EIO : 0;
  };
  EXPECT_EQ(ErrorOf([&] { port.Close(); }), msg::kEscape);
  EXPECT_FALSE(port.Connected());
  // Close still takes out the exclusive flag, restores the settings and closes the descriptor. It
  // then reports the DTR failure as kEscape.
  ASSERT_EQ(os.calls().size(), 5u);  // RTS clear and flush skipped
  EXPECT_EQ(os.calls()[0].request, static_cast<unsigned long>(TIOCMBIC));
  EXPECT_EQ(os.calls()[1].request, static_cast<unsigned long>(TIOCNXCL));
  EXPECT_EQ(os.calls()[3].kind, Kind::kTcsetattr);
  // CLOCAL was clear on the fresh pty and is cleared again, despite the failure.
  EXPECT_FALSE(SettingsOf(pty.slave()).c_cflag & CLOCAL);
  EXPECT_EQ(os.calls()[4].kind, Kind::kClose);
  EXPECT_EQ(os.calls()[4].fd, fd);
  EXPECT_FALSE(FdIsOpen(fd));
  EXPECT_FALSE(Exclusive(pty.slave()));
  EXPECT_FALSE(Exists(LockFile()));
  os.fail = nullptr;
  EXPECT_NO_THROW(other.Open());
}

TEST_F(PtyPort, DestructorClosesAndSwallowsTheFailure) {
  os.Clear();
  int fd = -1;
  {
    TBComPort port;
    Configure(port);
    port.Open();
    fd = os.calls().front().fd;
    // Every TIOCMBIC in the destructor's close fails. The destructor must not let the error out,
    // and the test would end if it did.
    os.fail = [](const SyscallRecorder::Call& c) { return c.request == TIOCMBIC ? EIO : 0; };
  }
  // The failure is reset before the next port opens the device.
  os.fail = nullptr;
  EXPECT_EQ(os.calls().back().kind, Kind::kClose);
  EXPECT_FALSE(FdIsOpen(fd));
  EXPECT_FALSE(Exclusive(pty.slave()));
  TBComPort again;
  Configure(again);
  EXPECT_NO_THROW(again.Open());
}

struct OpenFailure {
  const char* label;
  Kind kind;  // the call that fails: the first of its kind, or of the request
  unsigned long request;
  int error;
  std::string expected;  // "%s" stands for the device path, "%n" for the name; "" opens
};

void PrintTo(const OpenFailure& c, std::ostream* out) { *out << c.label; }

class PtyOpenFailure : public PtyPort, public testing::WithParamInterface<OpenFailure> {};

TEST_P(PtyOpenFailure, GivesItsMessageAndLeavesThePortClosed) {
  const OpenFailure& failure = GetParam();
  TBComPort port;
  Configure(port);
  os.Clear();
  bool failed = false;
  // A call matches when its kind agrees and either its request matches or, when request is 0, it
  // is the first call of that kind. The `failed` flag lets it fail only once, so later calls of
  // the same kind made while undoing the open go through.
  os.fail = [&](const SyscallRecorder::Call& c) {
    const bool hit = c.kind == failure.kind &&
                     (failure.request == 0 ? c.ordinal == 1 : c.request == failure.request);
    if (!hit || failed) return 0;
    failed = true;
    return failure.error;
  };
  std::string expected = failure.expected;
  // Only the first "%s" and the first "%n" are replaced, with the device path and the port name.
  if (const auto at = expected.find("%s"); at != std::string::npos)
    expected.replace(at, 2, machine.DevicePath(kName));
  if (const auto at = expected.find("%n"); at != std::string::npos) expected.replace(at, 2, kName);
  EXPECT_EQ(ErrorOf([&] { port.Open(); }), expected);
  EXPECT_EQ(port.Connected(), expected.empty());
  if (expected.empty()) return;
  // Whatever got opened was closed again, and given back as it was found.
  int opened = 0;
  // Only opens that returned a descriptor need a matching close.
  for (const auto& c : os.calls()) opened += c.kind == Kind::kOpen && c.fd >= 0;
  EXPECT_EQ(os.Count(Kind::kClose), opened);
  // Where the failing call is not an ioctl, the exclusive flag, if it was set, must also have been
  // cleared. When TIOCEXCL itself fails there may be nothing to clear.
  if (failure.kind != Kind::kIoctl) {
    EXPECT_EQ(os.CountIoctl(TIOCEXCL) > 0, os.CountIoctl(TIOCNXCL) > 0);
  }
  EXPECT_FALSE(Exclusive(pty.slave()));
  EXPECT_FALSE(Exists(LockFile()));
  os.fail = nullptr;
  EXPECT_NO_THROW(port.Open());  // nothing left behind that holds it
}

const std::string kNoLines = "%n opened, but it does not report its modem lines";

// ENOENT, ENXIO and ENODEV on open mean the port is missing. EBUSY on open and EWOULDBLOCK on
// flock mean busy. ENOTTY or EINVAL from TIOCMGET means no modem lines. Other errors give a
// message with the path.
INSTANTIATE_TEST_SUITE_P(
    Cases, PtyOpenFailure,
    testing::Values(OpenFailure{"enoent", Kind::kOpen, 0, ENOENT, msg::kNoSuchPort},
                    OpenFailure{"enxio", Kind::kOpen, 0, ENXIO, msg::kNoSuchPort},
                    OpenFailure{"enodev", Kind::kOpen, 0, ENODEV, msg::kNoSuchPort},
                    OpenFailure{"ebusy", Kind::kOpen, 0, EBUSY, msg::kBusy},
                    OpenFailure{"eio", Kind::kOpen, 0, EIO,
                                "Не удалось открыть порт %s: ошибка ввода-вывода (EIO)"},
                    OpenFailure{"eperm", Kind::kOpen, 0, EPERM,
                                "Не удалось открыть порт %s: операция не разрешена (EPERM)"},
                    OpenFailure{"flock_held", Kind::kFlock, 0, EWOULDBLOCK, msg::kBusy},
                    OpenFailure{"flock_enolck", Kind::kFlock, 0, ENOLCK,
                                "Не удалось открыть порт %s: нет свободных блокировок (ENOLCK)"},
                    OpenFailure{"tiocexcl_eio", Kind::kIoctl, TIOCEXCL, EIO,
                                "Не удалось открыть порт %s: ошибка ввода-вывода (EIO)"},
                    OpenFailure{"tiocmget_enotty", Kind::kIoctl, TIOCMGET, ENOTTY, kNoLines},
                    OpenFailure{"tiocmget_einval", Kind::kIoctl, TIOCMGET, EINVAL, kNoLines},
                    // Left to the line calls that follow, as any later failure of a reading.
                    OpenFailure{"tiocmget_eio", Kind::kIoctl, TIOCMGET, EIO, ""},
                    OpenFailure{"tcgetattr_eio", Kind::kTcgetattr, 0, EIO,
                                "Не удалось открыть порт %s: ошибка ввода-вывода (EIO)"},
                    OpenFailure{"tcsetattr_eio", Kind::kTcsetattr, 0, EIO,
                                "Не удалось открыть порт %s: ошибка ввода-вывода (EIO)"}),
    [](const testing::TestParamInfo<OpenFailure>& info) { return info.param.label; });

TEST(PortOpen, AccessDeniedNamesThePortAndTheDevicesGroup) {
  FakeMachine machine;
  // The node is then written as a plain file at the device path.
  machine.AddPort("ttyUSB0", "");
  const std::string node = machine.DevicePath("ttyUSB0");
  WriteFile(node, "");
  // If a dialout group exists, the file is given to it. Otherwise the expected group is the file's
  // own group, by name, or as a number when the name cannot be found.
  std::string group = "dialout";
  if (const struct group* dialout = ::getgrnam("dialout")) {
    ASSERT_EQ(::chown(node.c_str(), static_cast<uid_t>(-1), dialout->gr_gid), 0);
  } else {
    struct stat st;
    ASSERT_EQ(::stat(node.c_str(), &st), 0);
    const struct group* owner = ::getgrgid(st.st_gid);
    group = owner ? owner->gr_name : std::to_string(st.st_gid);
  }
  TBComPort port;
  machine.Configure(port, "ttyUSB0");
  SyscallRecorder os(Mode::kPassThrough);
  os.fail = [](const SyscallRecorder::Call& c) { return c.kind == Kind::kOpen ? EACCES : 0; };
  EXPECT_EQ(ErrorOf([&] { port.Open(); }),
            "Нет доступа к порту " + node + ": пользователь должен входить в группу " + group);
  EXPECT_FALSE(port.Connected());
}

// A plain file opens, but a terminal request on it fails with ENOTTY. The port must refuse it and
// close the descriptor exactly once.
TEST(PortOpen, ANodeThatIsNoTtyIsRefusedAndClosed) {
  FakeMachine machine;
  machine.AddPort("ttyS5", "");
  WriteFile(machine.DevicePath("ttyS5"), "");
  TBComPort port;
  machine.Configure(port, "ttyS5");
  SyscallRecorder os(Mode::kPassThrough);
  EXPECT_EQ(ErrorOf([&] { port.Open(); }),
            "Не удалось открыть порт " + machine.DevicePath("ttyS5") +
                ": устройство не является последовательным портом (ENOTTY)");
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(os.Count(Kind::kClose), 1);
}

pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// The pid as the raw native-order bytes of an int, the binary lock form.
std::string Binary(pid_t pid) {
  const int value = static_cast<int>(pid);
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

struct LockCase {
  const char* label;
  std::function<void(FakeMachine&)> write;
  bool busy;
};

void PrintTo(const LockCase& c, std::ostream* out) { *out << c.label; }

class PtyLockFile : public PtyPort, public testing::WithParamInterface<LockCase> {};

TEST_P(PtyLockFile, LiveLockOfAnotherProcessIsBusy) {
  GetParam().write(machine);
  TBComPort port;
  Configure(port);
  os.Clear();
  const std::string error = ErrorOf([&] { port.Open(); });
  if (GetParam().busy) {
    EXPECT_EQ(error, msg::kBusy);
    // A live lock refuses the port before any open; every other case opens.
    EXPECT_EQ(os.Count(Kind::kOpen), 0);  // a locked port is not even opened
  } else {
    EXPECT_EQ(error, "");
    EXPECT_TRUE(port.Connected());
  }
}

// The parent of the test process (ctest, a shell) is alive and not us.
INSTANTIATE_TEST_SUITE_P(
    Cases, PtyLockFile,
    testing::Values(
        LockCase{"ascii_live", [](FakeMachine& m) { m.WriteLock(kName, Ascii(::getppid())); },
                 true},
        LockCase{"ascii_bare",
                 [](FakeMachine& m) { m.WriteLock(kName, std::to_string(::getppid())); }, true},
        LockCase{"binary_live", [](FakeMachine& m) { m.WriteLock(kName, Binary(::getppid())); },
                 true},
        LockCase{"binary_dead", [](FakeMachine& m) { m.WriteLock(kName, Binary(DeadPid())); },
                 false},
        LockCase{"ascii_dead", [](FakeMachine& m) { m.WriteLock(kName, Ascii(DeadPid())); }, false},
        LockCase{"own_pid", [](FakeMachine& m) { m.WriteLock(kName, Ascii(::getpid())); }, false},
        LockCase{"zero", [](FakeMachine& m) { m.WriteLock(kName, "0\n"); }, false},
        LockCase{"garbage", [](FakeMachine& m) { m.WriteLock(kName, "hello there\n"); }, false},
        LockCase{"empty", [](FakeMachine& m) { m.WriteLock(kName, ""); }, false},
        LockCase{"other_port", [](FakeMachine& m) { m.WriteLock("ttyFAKE1", Ascii(::getppid())); },
                 false},
        LockCase{"none", [](FakeMachine&) {}, false}),
    [](const testing::TestParamInfo<LockCase>& info) { return info.param.label; });

// An old-style lock holds the PID's bytes, and some PIDs' low bytes are
// digits, blanks or a line end: 12337 is "10\0\0", 8241 "1 \0\0", 2617
// "9\n\0\0". Read as text, they would name processes 10, 1 and 9.
TEST_F(PtyPort, BinaryLockIsReadAsThePidWhateverItsBytesSpell) {
  // kill is made to fail with EPERM, so each pid counts as live whether it exists or not. The one
  // kill, the first call recorded, must carry the whole pid and not a number read from its bytes
  // as text.
  for (const pid_t pid : {12337, 8241, 2617}) {
    SCOPED_TRACE(pid);
    machine.WriteLock(kName, Binary(pid));
    TBComPort port;
    Configure(port);
    os.Clear();
    os.fail = [](const SyscallRecorder::Call& c) { return c.kind == Kind::kKill ? EPERM : 0; };
    EXPECT_EQ(ErrorOf([&] { port.Open(); }), msg::kBusy);
    ASSERT_EQ(os.Count(Kind::kKill), 1);
    EXPECT_EQ(os.calls()[0].value, static_cast<int>(pid));
  }
}

TEST_F(PtyPort, LockOfAProcessWeMayNotSignalIsLive) {
  machine.WriteLock(kName, Ascii(::getppid()));
  TBComPort port;
  Configure(port);
  os.Clear();
  // EPERM from kill counts as a live owner, so the port is busy.
  os.fail = [](const SyscallRecorder::Call& c) { return c.kind == Kind::kKill ? EPERM : 0; };
  EXPECT_EQ(ErrorOf([&] { port.Open(); }), msg::kBusy);
  ASSERT_EQ(os.Count(Kind::kKill), 1);
  EXPECT_EQ(os.calls()[0].value, static_cast<int>(::getppid()));
}

}  // namespace
