#include "platform/serial/TBComPort.h"

#include "platform/serial/SerialBackend.h"

namespace msg = comport_messages;

TBComPort::TBComPort()
    : device_map_root_(serial_backend::kDefaultDeviceMapRoot),
      device_dir_(serial_backend::kDefaultDeviceDir),
      lock_dir_(serial_backend::kDefaultLockDir),
      handle_(serial_backend::kNoHandle) {}

TBComPort::~TBComPort() {
  try {
    Close();
  } catch (...) {
  }
}

void TBComPort::SetPort(const std::string& name) {
  if (Connected()) throw EComPort(msg::kPortOpen);
  port_ = name;
}

bool TBComPort::Connected() const { return handle_ != serial_backend::kNoHandle; }

void TBComPort::ListPorts(std::vector<std::string>& names) {
  EnumComPorts(names, device_map_root_);
}

void TBComPort::Open() {
  if (Connected()) return;
  handle_ = serial_backend::OpenDevice(port_, {device_map_root_, device_dir_, lock_dir_});
}

void TBComPort::Close() {
  if (!Connected()) return;
  const serial_backend::Handle handle = handle_;
  handle_ = serial_backend::kNoHandle;
  switch (serial_backend::ReleaseDevice(handle)) {
    case serial_backend::ReleaseFailure::kNone:
      return;
    case serial_backend::ReleaseFailure::kLines:
      throw EComPort(msg::kEscape);
    case serial_backend::ReleaseFailure::kPurge:
      throw EComPort(msg::kPurge);
  }
}

void TBComPort::SetDTR(bool on) {
  if (!Connected() || !serial_backend::SetOutput(handle_, serial_backend::Output::kDTR, on))
    throw EComPort(msg::kEscape);
}

void TBComPort::SetRTS(bool on) {
  if (!Connected() || !serial_backend::SetOutput(handle_, serial_backend::Output::kRTS, on))
    throw EComPort(msg::kEscape);
}

tester::ModemSignals TBComPort::ReadSignals() {
  tester::ModemSignals signals = 0;
  if (!Connected() || !serial_backend::ReadInputs(handle_, signals))
    throw EComPort(msg::kModemStatus);
  return signals;
}
