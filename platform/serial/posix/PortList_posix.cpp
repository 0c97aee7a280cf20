// The port list on Linux: the device map is /sys/class/tty. Every entry with
// a `device` link is a tty backed by hardware (the virtual consoles, ptmx and
// the like have none); serial-core ports also exist for every configured
// 8250 slot, and those without a UART behind them report `type` 0.

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

#include "platform/serial/SerialBackend.h"
#include "platform/serial/TBComPort.h"
#include "platform/serial/posix/Files_posix.h"

namespace serial {

namespace {

using backend::ReadSmallFile;
using backend::TrimEnd;

[[noreturn]] void Fail() { throw EComPort(ComPortError::kRegistry, comport_messages::kRegistry); }

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  const auto lower = [](unsigned char c) { return std::tolower(c); };
  const bool less = std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
  if (less) return true;
  const bool greater = std::lexicographical_compare(
      b.begin(), b.end(), a.begin(), a.end(),
      [&](unsigned char x, unsigned char y) { return lower(x) < lower(y); });
  return !greater && a < b;  // equal but for case: keep a fixed order
}

// Whether the map entry at `path` is a serial port; throws when it cannot be
// read. An entry that vanished meanwhile (an adapter pulled out) is none.
bool IsSerialPort(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return false;
    Fail();  // a dangling link, or no access
  }
  if (!S_ISDIR(st.st_mode)) return false;

  if (::lstat((path + "/device").c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    Fail();
  }

  std::string type;
  const int error = ReadSmallFile(path + "/type", type, 64);
  if (error == ENOENT) return true;  // not a serial-core port (USB, ACM ...)
  if (error != 0) Fail();
  return TrimEnd(type) != "0";
}

}  // namespace

void EnumComPorts(std::vector<std::string>& names, const std::string& root) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(root.c_str()), ::closedir);
  if (!dir) Fail();

  std::vector<std::string> ports;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) Fail();
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (IsSerialPort(root + "/" + name)) ports.push_back(name);
  }
  std::sort(ports.begin(), ports.end(), LessIgnoringCase);
  names = std::move(ports);
}

void EnumComPorts(std::vector<std::string>& names) {
  EnumComPorts(names, backend::kDefaultDeviceMapRoot);
}

}  // namespace serial
