#pragma once

#include <stdexcept>
#include <string>

namespace serial {

// Failures of the serial port, carrying the text the operator sees.
class EComPort : public std::runtime_error {
 public:
  explicit EComPort(const std::string& message) : std::runtime_error(message) {}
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
