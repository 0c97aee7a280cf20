// TBComPort on Linux: a tty opened for exclusive use, driven by modem-control
// ioctls only. Nothing here calls tcsetattr: the port's line settings stay
// exactly as the system holds them, since the box is driven by the lines alone.

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/serial/EComPort.h"
#include "platform/serial/PortClaims.h"
#include "platform/serial/PosixFiles.h"
#include "platform/serial/PosixSyscalls.h"
#include "platform/serial/SerialBackend.h"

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

// Failures of the open that the Parts give no text of their own.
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
    throw EComPort(text);
  }
  throw EComPort("Не удалось открыть порт " + path + ": " + Cause(error) + " (" + ErrorName(error) +
                 ")");
}

bool AllDigits(const std::string& text) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The PID in a UUCP lock file: ASCII ("%10d\n", HDB and FHS style) or, in
// old-style files, a binary int. Any PID the kernel hands out is below 2^22,
// so its binary form always holds a zero byte and text never does; the bytes
// of the low end may spell digits or a line end all the same.
std::optional<pid_t> LockOwner(const std::string& path) {
  std::string content;
  if (ReadSmallFile(path, content, 64) != 0) return std::nullopt;
  if (content.size() == sizeof(int) && content.find('\0') != std::string::npos) {
    int pid;
    std::memcpy(&pid, content.data(), sizeof pid);
    return static_cast<pid_t>(pid);
  }
  std::string text = TrimEnd(content);
  const std::size_t first = text.find_first_not_of(' ');
  if (first != std::string::npos) text.erase(0, first);
  if (!AllDigits(text)) return std::nullopt;
  const long long pid = std::stoll(text);
  if (pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return static_cast<pid_t>(pid);
}

void* IntArg(int value) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(value)); }

int ModemBitsIoctl(int fd, unsigned long request, int bits) {
  return CurrentPosixSyscalls().ioctl(fd, request, &bits);
}

}  // namespace

std::optional<pid_t> UucpLockHolder(const std::string& port, const std::string& lock_dir) {
  std::string device = port;
  for (char& c : device)
    if (c == '/') c = '_';  // the convention for names below /dev/xxx/
  const std::optional<pid_t> owner = LockOwner(lock_dir + "/LCK.." + device);
  if (!owner || *owner <= 0 || *owner == ::getpid()) return std::nullopt;
  if (CurrentPosixSyscalls().kill(*owner, 0) != 0 && errno != EPERM) return std::nullopt;
  return owner;
}

bool IsKernelConsole(const std::string& port, const std::string& device_map_root) {
  std::string value;
  if (ReadSmallFile(device_map_root + "/" + port + "/console", value, 16) != 0) return false;
  return TrimEnd(value) == "Y";
}

Handle OpenDevice(const std::string& port, const Location& where) {
  if (port.empty()) throw EComPort(msg::kNoSuchPort);
  if (IsKernelConsole(port, where.device_map_root)) throw EComPort(msg::kBusy);
  if (UucpLockHolder(port, where.lock_dir)) throw EComPort(msg::kBusy);

  const PosixSyscalls& os = CurrentPosixSyscalls();
  const std::string path = where.device_dir + "/" + port;
  const int fd = os.open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENXIO || error == ENODEV) throw EComPort(msg::kNoSuchPort);
    if (error == EBUSY) throw EComPort(msg::kBusy);  // another holder set TIOCEXCL
    FailOpen(path, error);
  }

  // The lock first: TIOCEXCL on a tty that someone else holds would lock
  // them in too, and it stays on the tty after our failed attempt.
  if (os.flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    os.close(fd);
    if (error == EWOULDBLOCK) throw EComPort(msg::kBusy);
    FailOpen(path, error);
  }
  if (os.ioctl(fd, TIOCEXCL, nullptr) != 0) {
    const int error = errno;
    os.close(fd);
    FailOpen(path, error);
  }
  return fd;
}

ReleaseFailure ReleaseDevice(Handle handle) {
  const PosixSyscalls& os = CurrentPosixSyscalls();
  const int fd = static_cast<int>(handle);
  ReleaseFailure failure = ReleaseFailure::kNone;
  if (ModemBitsIoctl(fd, TIOCMBIC, TIOCM_DTR) != 0 || ModemBitsIoctl(fd, TIOCMBIC, TIOCM_RTS) != 0)
    failure = ReleaseFailure::kLines;
  else if (os.ioctl(fd, TCFLSH, IntArg(TCIOFLUSH)) != 0)
    failure = ReleaseFailure::kPurge;
  os.close(fd);  // drops the flock; on Linux the fd is gone even if this fails
  return failure;
}

bool SetOutput(Handle handle, Output line, bool on) {
  return ModemBitsIoctl(static_cast<int>(handle), on ? TIOCMBIS : TIOCMBIC,
                        line == Output::kDTR ? TIOCM_DTR : TIOCM_RTS) == 0;
}

bool ReadInputs(Handle handle, unsigned& status) {
  int bits = 0;
  if (CurrentPosixSyscalls().ioctl(static_cast<int>(handle), TIOCMGET, &bits) != 0) return false;
  status = 0;
  if (bits & TIOCM_CTS) status |= kCtsOn;
  if (bits & TIOCM_DSR) status |= kDsrOn;
  if (bits & TIOCM_RNG) status |= kRingOn;
  if (bits & TIOCM_CAR) status |= kRlsdOn;
  return true;
}

}  // namespace serial::backend
