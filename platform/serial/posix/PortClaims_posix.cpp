// Claims on a port that Linux knows of besides our own flock: the console
// mark in sysfs, UUCP lock files, and plain open descriptors in /proc.

#include "platform/serial/posix/PortClaims_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/serial/PortHolder.h"
#include "platform/serial/posix/Files_posix.h"
#include "platform/serial/posix/Syscalls_posix.h"

namespace serial::backend {

namespace {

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

std::string LockPath(const std::string& port, const std::string& lock_dir) {
  std::string device = port;
  for (char& c : device)
    if (c == '/') c = '_';  // the convention for names below /dev/xxx/
  return lock_dir + "/LCK.." + device;
}

bool IsNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name)
    if (*name < '0' || *name > '9') return false;
  return true;
}

using Dir = std::unique_ptr<DIR, int (*)(DIR*)>;

bool HasOpen(const std::string& fd_dir, dev_t device) {
  Dir dir(::opendir(fd_dir.c_str()), ::closedir);
  if (!dir) return false;  // not ours to read, or gone meanwhile
  while (const dirent* entry = ::readdir(dir.get())) {
    if (!IsNumber(entry->d_name)) continue;
    struct stat st;
    if (::stat((fd_dir + "/" + entry->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
        st.st_rdev == device)
      return true;
  }
  return false;
}

}  // namespace

std::optional<pid_t> UucpLockHolder(const std::string& port, const std::string& lock_dir) {
  const std::optional<pid_t> owner = LockOwner(LockPath(port, lock_dir));
  if (!owner || *owner <= 0 || *owner == ::getpid()) return std::nullopt;
  if (CurrentPosixSyscalls().kill(*owner, 0) != 0 && errno != EPERM) return std::nullopt;
  return owner;
}

bool IsKernelConsole(const std::string& port, const std::string& device_map_root) {
  std::string value;
  if (ReadSmallFile(device_map_root + "/" + port + "/console", value, 16) != 0) return false;
  return TrimEnd(value) == "Y";
}

std::optional<pid_t> OpenFileHolder(const std::string& device_path) {
  struct stat st;
  if (::stat(device_path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
  Dir proc(::opendir("/proc"), ::closedir);
  if (!proc) return std::nullopt;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc.get())) {
    if (!IsNumber(entry->d_name)) continue;
    const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
    if (pid == self) continue;
    if (HasOpen(std::string("/proc/") + entry->d_name + "/fd", st.st_rdev)) return pid;
  }
  return std::nullopt;
}

std::string TakeUucpLock(const std::string& port, const std::string& lock_dir, bool& held) {
  held = false;
  if (::access(lock_dir.c_str(), W_OK) != 0) return "";
  const std::string path = LockPath(port, lock_dir);
  // Written whole under a name of our own, then linked into place, so that no
  // reader ever sees half a PID and two takers cannot both win.
  const std::string temporary = lock_dir + "/LTMP." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "";
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  const bool written = ::write(fd, text, static_cast<std::size_t>(length)) == length;
  ::close(fd);
  std::string taken;
  if (written) {
    for (int attempt = 0; attempt < 2 && taken.empty(); ++attempt) {
      if (::link(temporary.c_str(), path.c_str()) == 0) {
        taken = path;
      } else if (errno != EEXIST) {
        break;
      } else if (UucpLockHolder(port, lock_dir)) {
        held = true;
        break;
      } else {
        ::unlink(path.c_str());  // stale, or our own left behind
      }
    }
  }
  ::unlink(temporary.c_str());
  return taken;
}

void DropUucpLock(const std::string& path) {
  if (path.empty()) return;
  if (LockOwner(path) == ::getpid()) ::unlink(path.c_str());
}

}  // namespace serial::backend

namespace serial {

bool IsKernelConsole(const TBComPort& port, const std::string& name) {
  return backend::IsKernelConsole(name, port.DeviceMapRoot());
}

std::optional<PortHolder> HolderOf(const TBComPort& port, const std::string& name) {
  std::optional<pid_t> pid = backend::UucpLockHolder(name, port.LockDir());
  if (!pid) pid = backend::OpenFileHolder(port.DeviceDir() + "/" + name);
  if (!pid) return std::nullopt;
  std::string command;
  if (backend::ReadSmallFile("/proc/" + std::to_string(*pid) + "/comm", command, 64) != 0)
    command.clear();
  return PortHolder{static_cast<long>(*pid), backend::TrimEnd(command)};
}

}  // namespace serial
