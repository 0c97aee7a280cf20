// Windows keeps no console on a serial port and no lock files; which process
// holds a port is not the serial API's to tell (it answers a second open
// with ERROR_ACCESS_DENIED and no more).

#include "platform/serial/PortHolder.h"

namespace serial {

bool IsKernelConsole(const TBComPort&, const std::string&) { return false; }

std::optional<PortHolder> HolderOf(const TBComPort&, const std::string&) { return std::nullopt; }

}  // namespace serial
