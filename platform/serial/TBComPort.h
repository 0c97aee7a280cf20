#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial/EComPort.h"
#include "platform/serial/ModemStatus.h"

namespace serial {

// The serial-port component. It drives the modem control lines only: it never
// transfers a byte, changes no line setting but the one the OS needs for a
// line-driven device (CLOCAL on Linux) and starts no thread (nothing in the
// program reads data, so a waiting thread would earn nothing).
class TBComPort {
 public:
  TBComPort();
  ~TBComPort();  // closes the port; a failure of that is swallowed
  TBComPort(const TBComPort&) = delete;
  TBComPort& operator=(const TBComPort&) = delete;

  // The device name of the port the next Open takes (ttyS0, ttyUSB0, COM1 ...).
  // Changing it, even to the same name, is refused while the port is open.
  const std::string& Port() const { return port_; }
  void SetPort(const std::string& name);
  bool Connected() const;

  // Where the OS backend looks; for tests and tools. On Linux: the device map
  // (/sys/class/tty), the device nodes (/dev) and the UUCP lock files
  // (/var/lock). On Windows: the device map's key under HKLM and the device
  // namespace (\\.\); no lock files.
  const std::string& DeviceMapRoot() const { return device_map_root_; }
  void SetDeviceMapRoot(const std::string& path) { device_map_root_ = path; }
  const std::string& DeviceDir() const { return device_dir_; }
  void SetDeviceDir(const std::string& path) { device_dir_ = path; }
  const std::string& LockDir() const { return lock_dir_; }
  void SetLockDir(const std::string& path) { lock_dir_ = path; }

  // The ports of the device map in use, sorted as text without regard to case.
  void ListPorts(std::vector<std::string>& names);
  void Open();
  // Clears DTR and RTS and releases the port; nothing when closed. Releases
  // the port even when clearing the lines fails, then throws.
  void Close();
  void SetDTR(bool on);
  void SetRTS(bool on);
  // The inputs, as ModemStatus bits; one reading of the system each call.
  unsigned ModemStatus();

 private:
  std::string port_ = "COM2";
  std::string device_map_root_;
  std::string device_dir_;
  std::string lock_dir_;
  std::intptr_t handle_;
};

// The machine's serial ports as the device map under `root` names them,
// sorted as text without regard to case. Opens no port. Throws
// EComPort(kRegistry) when the map or one of its entries cannot be read; on
// Windows a map that does not exist lists nothing.
void EnumComPorts(std::vector<std::string>& names, const std::string& root);
// The same on the system's own device map.
void EnumComPorts(std::vector<std::string>& names);

}  // namespace serial
