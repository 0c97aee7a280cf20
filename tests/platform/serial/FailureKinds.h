#pragma once

// The kind each of the port's messages goes with. A test that reads a
// failure's message reads it through MessageOf, so every message a test
// expects checks the failure's kind as well.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/serial/EComPort.h"

namespace serial_test {

inline std::optional<serial::ComPortError> KindOfMessage(const std::string& message) {
  using serial::ComPortError;
  namespace msg = serial::comport_messages;
  const struct {
    const char* message;
    ComPortError kind;
  } kFixed[] = {
      {msg::kRegistry, ComPortError::kRegistry},
      {msg::kPortOpen, ComPortError::kPortOpen},
      {msg::kNoSuchPort, ComPortError::kNoSuchPort},
      {msg::kBusy, ComPortError::kBusy},
      {msg::kEscape, ComPortError::kEscape},
      {msg::kModemStatus, ComPortError::kModemStatus},
      {msg::kPurge, ComPortError::kPurge},
  };
  for (const auto& fixed : kFixed)
    if (message == fixed.message) return fixed.kind;
  const std::string noLines = msg::NoModemLines("");
  if (message.size() > noLines.size() &&
      message.compare(message.size() - noLines.size(), noLines.size(), noLines) == 0)
    return ComPortError::kNoModemLines;
  if (message.rfind("Нет доступа к порту ", 0) == 0) return ComPortError::kNoPermission;
  if (message.rfind("Не удалось открыть порт ", 0) == 0) return ComPortError::kOpenFailed;
  return std::nullopt;
}

// The failure's message, once its kind has been found to be the one its
// message tells.
inline std::string MessageOf(const serial::EComPort& e) {
  const std::optional<serial::ComPortError> kind = KindOfMessage(e.what());
  if (!kind)
    ADD_FAILURE() << "a message of no known kind: " << e.what();
  else
    EXPECT_EQ(static_cast<int>(e.Kind()), static_cast<int>(*kind)) << "the kind of: " << e.what();
  return e.what();
}

}  // namespace serial_test
