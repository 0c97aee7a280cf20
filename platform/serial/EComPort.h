#pragma once

#include <stdexcept>
#include <string>

namespace serial {

// What went wrong, for a caller that acts on the failure; the message is for
// the operator and is never compared.
enum class ComPortError {
  kRegistry,      // the device map, or one of its entries, cannot be read
  kPortOpen,      // a property changed while the port is open
  kNoSuchPort,    // no device by that name
  kBusy,          // another program (or the kernel's console) holds the port
  kNoPermission,  // the system refuses us the device
  kOpenFailed,    // any other reason the device cannot be opened
  kNoModemLines,  // opened, but its driver has no modem-line control
  kEscape,        // setting or clearing DTR or RTS failed
  kModemStatus,   // reading the inputs failed
  kPurge,         // discarding pending data at the close failed
};

// Failures of the serial port, carrying the text the operator sees.
class EComPort : public std::runtime_error {
 public:
  EComPort(ComPortError kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}

  ComPortError Kind() const { return kind_; }

 private:
  ComPortError kind_;
};

namespace comport_messages {
inline constexpr const char* kRegistry = "Ошибка обращения к системному реестру";
inline constexpr const char* kPortOpen = "Нельзя менять свойство, пока порт открыт";
inline constexpr const char* kNoSuchPort = "Попытка открыть несуществующий COM-порт";
inline constexpr const char* kBusy = "Порт занят другой программой";
inline constexpr const char* kEscape = "Ошибка функции EscapeCommFunction";
inline constexpr const char* kModemStatus = "Ошибка функции GetCommModemStatus";
inline constexpr const char* kPurge = "Ошибка функции PurgeComm";
// Open's refusal of a port whose driver has no modem-line control, on every
// system alike: the search passes over such a port.
inline std::string NoModemLines(const std::string& port) {
  return port + " opened, but it does not report its modem lines";
}
}  // namespace comport_messages

}  // namespace serial
