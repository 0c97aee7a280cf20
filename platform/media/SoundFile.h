#pragma once

#include <optional>
#include <string>
#include <vector>

namespace media {

struct DecodedSound {
  std::optional<unsigned> lengthMs;
  std::vector<float> samples;  // in the audio device's format
};

// Reads and decodes the whole file; the file is closed again on return. A file
// the decoder does not take raises EMCIDeviceError with the decoder's own text.
DecodedSound DecodeSoundFile(const std::string& path);

}  // namespace media
