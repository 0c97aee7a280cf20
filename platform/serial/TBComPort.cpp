/*
 * Holds a port name, the three places the OS backend looks and one backend handle, and passes each
 * call to the backend for the current OS. handle_ equal to kNoHandle is the closed state that
 * Connected tests. Line calls and ModemStatus on a closed port throw the same EComPort as a
 * failing system call.
 */
#include "platform/serial/TBComPort.h"

#include "platform/serial/SerialBackend.h"

namespace serial {

namespace msg = comport_messages;

TBComPort::TBComPort()
    : device_map_root_(backend::kDefaultDeviceMapRoot),
      device_dir_(backend::kDefaultDeviceDir),
      lock_dir_(backend::kDefaultLockDir),
      handle_(backend::kNoHandle) {}

TBComPort::~TBComPort() {
  // Close can throw, and an exception leaving a destructor would end the program.
  try {
    Close();
  } catch (...) {
  }
}

void TBComPort::SetPort(const std::string& name) {
  if (Connected()) throw EComPort(ComPortError::kPortOpen, msg::kPortOpen);
  port_ = name;
}

bool TBComPort::Connected() const { return handle_ != backend::kNoHandle; }

void TBComPort::ListPorts(std::vector<std::string>& names) {
  EnumComPorts(names, device_map_root_);
}

void TBComPort::Open() {
  if (Connected()) return;
  handle_ = backend::OpenDevice(port_, {device_map_root_, device_dir_, lock_dir_});
}

void TBComPort::Close() {
  if (!Connected()) return;
  // Cleared before the release, so a Close that throws still leaves the object closed and a later
  // Close or the destructor never releases the handle twice.
  const backend::Handle handle = handle_;
  handle_ = backend::kNoHandle;
  switch (backend::ReleaseDevice(handle)) {
    case backend::ReleaseFailure::kNone:
      return;
    case backend::ReleaseFailure::kLines:
      throw EComPort(ComPortError::kEscape, msg::kEscape);
    case backend::ReleaseFailure::kPurge:
      throw EComPort(ComPortError::kPurge, msg::kPurge);
  }
}

void TBComPort::SetDTR(bool on) {
  if (!Connected() || !backend::SetOutput(handle_, backend::Output::kDTR, on))
    throw EComPort(ComPortError::kEscape, msg::kEscape);
}

void TBComPort::SetRTS(bool on) {
  if (!Connected() || !backend::SetOutput(handle_, backend::Output::kRTS, on))
    throw EComPort(ComPortError::kEscape, msg::kEscape);
}

unsigned TBComPort::ModemStatus() {
  unsigned status = 0;
  if (!Connected() || !backend::ReadInputs(handle_, status))
    throw EComPort(ComPortError::kModemStatus, msg::kModemStatus);
  return status;
}

}  // namespace serial
