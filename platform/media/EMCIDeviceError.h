#pragma once

#include <stdexcept>
#include <string>

namespace media {

// Failures of the media player to open a sound, carrying the system's (or the
// decoder's) own text.
class EMCIDeviceError : public std::runtime_error {
 public:
  explicit EMCIDeviceError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace media
