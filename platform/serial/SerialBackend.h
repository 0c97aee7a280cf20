#pragma once

// What TBComPort needs of the OS; one implementation per OS, in posix/ and
// win32/ (SerialBackend_*.cpp and PortList_*.cpp). Not for use outside this
// folder.

#include <cstdint>
#include <string>

#include "platform/serial/ModemStatus.h"

namespace serial::backend {

using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

struct Location {
  const std::string& device_map_root;
  const std::string& device_dir;
  const std::string& lock_dir;
};

extern const char* const kDefaultDeviceMapRoot;
extern const char* const kDefaultDeviceDir;
extern const char* const kDefaultLockDir;

// Opens `port` for exclusive use. The system's open may raise DTR and RTS by
// itself; of the line settings only what the port needs to survive the box's
// DCD drops is set. Refuses a port without modem-line control. Throws
// EComPort; on failure nothing is left open or claimed.
Handle OpenDevice(const std::string& port, const Location& where);

enum class ReleaseFailure { kNone, kLines, kPurge };
// Clears DTR, clears RTS and discards pending data, stopping at the first
// failure, then releases the port and every claim on it in any case.
ReleaseFailure ReleaseDevice(Handle handle);

enum class Output { kDTR, kRTS };
// One call to the system each; false when it fails.
bool SetOutput(Handle handle, Output line, bool on);
// The inputs as ModemStatus bits.
bool ReadInputs(Handle handle, unsigned& status);

}  // namespace serial::backend
