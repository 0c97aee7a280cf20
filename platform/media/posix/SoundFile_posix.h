#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace media {

struct DecodedSound {
  std::optional<unsigned> lengthMs;
  // Interleaved, as the file holds them; the device converts them as they
  // play. Shared, so that a Play hands them over without a copy.
  std::shared_ptr<const std::vector<float>> frames;
  int channels = 0;
  int rate = 0;
};

// Reads and decodes the whole file; the file is closed again on return. A file
// the decoder does not take, or whose layout the device cannot be given,
// raises EMCIDeviceError with the decoder's (or converter's) own text.
DecodedSound DecodeSoundFile(const std::string& path);

// The decoder's code for a WAV file is read in at the first file it decodes:
// three page faults, a tenth of a millisecond at rest and several on a busy
// machine, on the way from the number shown to its sound. A short WAV held in
// memory, decoded ahead, keeps that out of the first announcement. False when
// the decoder did not take it.
bool PrepareDecoder();

}  // namespace media
