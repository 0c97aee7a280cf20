#pragma once

// Who keeps a port from us, as TBComPort::Open weighs it, for a tool that
// explains a refusal in words: one reading serves both, so the explanation
// never tells a story the program does not act on. Whether a port reports
// its modem lines is told by Open itself (ComPortError::kNoModemLines).

#include <optional>
#include <string>

#include "platform/serial/TBComPort.h"

namespace serial {

struct PortHolder {
  long pid;
  std::string command;  // its program's name, or "" when we may not read it
};

// Whether the device map `port` uses marks `name` as the kernel's console;
// Open refuses such a port as busy without opening it. Windows has none.
bool IsKernelConsole(const TBComPort& port, const std::string& name);

// The live process that holds `name` on the machine `port` looks at: the
// owner of its UUCP lock file, or else one that has the device open (as far
// as we may see). None when there is none, or when it is ourselves. Windows
// names no holder.
std::optional<PortHolder> HolderOf(const TBComPort& port, const std::string& name);

}  // namespace serial
