// TBComPort on Linux: a tty opened for exclusive use, driven by modem-control
// ioctls only. Of the line settings only CLOCAL is ever changed, and only
// while the port is open (see EnsureClocal and Release); speed, framing and
// HUPCL stay as the system holds them.
//
// open(2) itself is not quiet: on a real port whose stored speed is not zero
// the tty layer raises DTR and RTS as it opens. The box may take that as one
// selector step; the search absorbs it, since it counts from a home marker.

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/serial/EComPort.h"
#include "platform/serial/SerialBackend.h"
#include "platform/serial/posix/Files_posix.h"
#include "platform/serial/posix/PortClaims_posix.h"
#include "platform/serial/posix/Syscalls_posix.h"

namespace serial::backend {

const char* const kDefaultDeviceMapRoot = "/sys/class/tty";
const char* const kDefaultDeviceDir = "/dev";
const char* const kDefaultLockDir = "/var/lock";

namespace {

namespace msg = comport_messages;

const char* Cause(int error) {
  static constexpr struct {
    int error;
    const char* text;
  } kCauses[] = {
      {EPERM, "операция не разрешена"},
      {EIO, "ошибка ввода-вывода"},
      {ENOTTY, "устройство не является последовательным портом"},
      {EISDIR, "это каталог, а не устройство"},
      {ENOTDIR, "в пути к устройству не каталог"},
      {ELOOP, "слишком много символических ссылок"},
      {ENAMETOOLONG, "слишком длинное имя"},
      {EMFILE, "открыто слишком много файлов"},
      {ENFILE, "открыто слишком много файлов"},
      {ENOMEM, "недостаточно памяти"},
      {EROFS, "файловая система только для чтения"},
      {EINTR, "вызов прерван сигналом"},
      {EAGAIN, "ресурс временно недоступен"},
      {ENOLCK, "нет свободных блокировок"},
      {EINVAL, "недопустимый аргумент"},
  };
  for (const auto& cause : kCauses)
    if (cause.error == error) return cause.text;
  return "системная ошибка";
}

std::string ErrorName(int error) {
  if (const char* name = ::strerrorname_np(error)) return name;
  return std::to_string(error);
}

// Failures of the open that none of the component's fixed messages covers.
[[noreturn]] void FailOpen(const std::string& path, int error) {
  if (error == EACCES) {
    std::string text = "Нет доступа к порту " + path + ": ";
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
      const group* owner = ::getgrgid(st.st_gid);
      text += "пользователь должен входить в группу ";
      text += owner != nullptr ? std::string(owner->gr_name) : std::to_string(st.st_gid);
    } else {
      text += "недостаточно прав";
    }
    throw EComPort(ComPortError::kNoPermission, text);
  }
  throw EComPort(ComPortError::kOpenFailed, "Не удалось открыть порт " + path + ": " +
                                                Cause(error) + " (" + ErrorName(error) + ")");
}

void* IntArg(int value) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(value)); }

int ModemBitsIoctl(int fd, unsigned long request, int bits) {
  return CurrentPosixSyscalls().ioctl(fd, request, &bits);
}

// What an open port is to us: the descriptor, the lock file we wrote, and
// whether CLOCAL was ours to set.
struct OpenPort {
  int fd;
  std::string lock_path;
  bool set_clocal;
};

int Fd(Handle handle) { return reinterpret_cast<const OpenPort*>(handle)->fd; }

// Clears CLOCAL again, changing nothing else, for the program that comes
// after us (a modem program, a getty) relies on the tty hanging up when DCD
// drops. A failure leaves it set; the release goes on regardless.
void ClearClocal(int fd) {
  const PosixSyscalls& os = CurrentPosixSyscalls();
  termios settings;
  if (os.tcgetattr(fd, &settings) != 0) return;
  settings.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  os.tcsetattr(fd, TCSANOW, &settings);
}

// Gives a descriptor back that TIOCEXCL was set on: the flag belongs to the
// tty, not to our descriptor, and would keep everyone but root out after us.
// CLOCAL, when we set it, is cleared last, since a drop of DCD hangs a tty
// without it up and fails every call after. HUPCL still drops the lines at
// the close itself.
void Release(int fd, bool set_clocal) {
  const PosixSyscalls& os = CurrentPosixSyscalls();
  os.ioctl(fd, TIOCNXCL, nullptr);
  if (set_clocal) ClearClocal(fd);
  os.close(fd);  // drops the flock; on Linux the fd is gone even if this fails
}

// Drivers without modem-line control (ptys, the generic and "simple"
// usb-serial drivers, some Bluetooth ttys) answer TIOCM* with ENOTTY or
// EINVAL. Such a port cannot carry the box; refusing it here lets the search
// pass over it, where a failing SetRTS would end in a failing Close. Any
// other failure of this reading is left to the line calls that follow.
bool ReportsModemLines(int fd) {
  int bits = 0;
  if (CurrentPosixSyscalls().ioctl(fd, TIOCMGET, &bits) == 0) return true;
  return errno != ENOTTY && errno != EINVAL;
}

// The box drops DCD whenever its selector leaves home. With CLOCAL clear
// (stty -clocal, a modem program or a getty before us; usb-serial keeps it
// per port number, even across unplugging) the kernel hangs the tty up on
// that drop and every later call fails with EIO. Nothing else is touched:
// HUPCL in particular must stay, since it drops the lines at the last close
// even after kill -9. Returns 0 or the errno; `set` tells whether CLOCAL was
// clear and is set now.
int EnsureClocal(int fd, bool& set) {
  const PosixSyscalls& os = CurrentPosixSyscalls();
  set = false;
  termios settings;
  if (os.tcgetattr(fd, &settings) != 0) return errno;
  if (settings.c_cflag & CLOCAL) return 0;
  settings.c_cflag |= CLOCAL;
  if (os.tcsetattr(fd, TCSANOW, &settings) != 0) return errno;
  set = true;
  return 0;
}

}  // namespace

Handle OpenDevice(const std::string& port, const Location& where) {
  if (port.empty()) throw EComPort(ComPortError::kNoSuchPort, msg::kNoSuchPort);
  if (IsKernelConsole(port, where.device_map_root)) throw EComPort(ComPortError::kBusy, msg::kBusy);
  if (UucpLockHolder(port, where.lock_dir)) throw EComPort(ComPortError::kBusy, msg::kBusy);
  const std::string path = where.device_dir + "/" + port;
  // Before the open: opening a tty raises its DTR and RTS, which would
  // disturb whatever the other program drives through it.
  if (OpenFileHolder(path)) throw EComPort(ComPortError::kBusy, msg::kBusy);

  const PosixSyscalls& os = CurrentPosixSyscalls();
  const int fd = os.open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENXIO || error == ENODEV)
      throw EComPort(ComPortError::kNoSuchPort, msg::kNoSuchPort);
    if (error == EBUSY)
      throw EComPort(ComPortError::kBusy, msg::kBusy);  // another holder set TIOCEXCL
    FailOpen(path, error);
  }

  // The lock first: TIOCEXCL on a tty that someone else holds would lock
  // them in too, and it stays on the tty after our failed attempt.
  if (os.flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    os.close(fd);
    if (error == EWOULDBLOCK) throw EComPort(ComPortError::kBusy, msg::kBusy);
    FailOpen(path, error);
  }
  if (os.ioctl(fd, TIOCEXCL, nullptr) != 0) {
    const int error = errno;
    os.close(fd);
    FailOpen(path, error);
  }
  if (!ReportsModemLines(fd)) {
    Release(fd, false);
    throw EComPort(ComPortError::kNoModemLines, msg::NoModemLines(port));
  }
  bool set_clocal = false;
  if (const int error = EnsureClocal(fd, set_clocal)) {
    Release(fd, false);
    FailOpen(path, error);
  }
  bool held = false;
  std::string lock_path = TakeUucpLock(port, where.lock_dir, held);
  if (held) {
    Release(fd, set_clocal);
    throw EComPort(ComPortError::kBusy, msg::kBusy);
  }
  return reinterpret_cast<Handle>(new OpenPort{fd, std::move(lock_path), set_clocal});
}

ReleaseFailure ReleaseDevice(Handle handle) {
  const std::unique_ptr<OpenPort> port(reinterpret_cast<OpenPort*>(handle));
  const PosixSyscalls& os = CurrentPosixSyscalls();
  const int fd = port->fd;
  ReleaseFailure failure = ReleaseFailure::kNone;
  if (ModemBitsIoctl(fd, TIOCMBIC, TIOCM_DTR) != 0 || ModemBitsIoctl(fd, TIOCMBIC, TIOCM_RTS) != 0)
    failure = ReleaseFailure::kLines;
  else if (os.ioctl(fd, TCFLSH, IntArg(TCIOFLUSH)) != 0)
    failure = ReleaseFailure::kPurge;
  Release(fd, port->set_clocal);
  DropUucpLock(port->lock_path);
  return failure;
}

bool SetOutput(Handle handle, Output line, bool on) {
  return ModemBitsIoctl(Fd(handle), on ? TIOCMBIS : TIOCMBIC,
                        line == Output::kDTR ? TIOCM_DTR : TIOCM_RTS) == 0;
}

bool ReadInputs(Handle handle, unsigned& status) {
  int bits = 0;
  if (CurrentPosixSyscalls().ioctl(Fd(handle), TIOCMGET, &bits) != 0) return false;
  status = 0;
  if (bits & TIOCM_CTS) status |= kCtsOn;
  if (bits & TIOCM_DSR) status |= kDsrOn;
  if (bits & TIOCM_RNG) status |= kRingOn;
  if (bits & TIOCM_CAR) status |= kRlsdOn;
  return true;
}

}  // namespace serial::backend
