#pragma once

// What the monitor can tell about a port without opening it, and why an open
// failed, in words a technician can act on. The list itself and the open are
// wireprobe's own (TBComPort), so the monitor sees what wireprobe sees.

#include <string>
#include <vector>

#include "platform/serial/TBComPort.h"

namespace lines {

struct PortEntry {
  std::string name;
  std::string driver;  // the kernel driver behind it (ftdi_sio, pl2303, ch341 ...), or ""
  std::string note;    // why wireprobe will not get it, or ""
};

// The ports in the order wireprobe tries them. Opens none. Throws EComPort
// when the device map cannot be read, as wireprobe does.
std::vector<PortEntry> ListPorts(serial::TBComPort& port);

// `what` (that a port answers no modem-line request), and what that means.
std::string ExplainMissingLines(const std::string& what);

// Explains `error`, thrown by port.Open() for the port's current name.
std::string ExplainOpenFailure(const serial::TBComPort& port, const serial::EComPort& error);

}  // namespace lines
