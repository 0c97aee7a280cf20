#pragma once

#include <cstddef>
#include <vector>

#include "platform/media/posix/SdlLib_posix.h"

namespace media {

// One sound on its way to the device's format (DeviceOutput_posix.h), a piece
// at a time, so that its start can sound before the rest is ready. The frames
// must outlive it.
class Conversion {
 public:
  // Raises EMCIDeviceError when SDL cannot convert the layout.
  Conversion(const SdlLib& sdl, const float* frames, std::size_t frameCount, int channels,
             int rate);
  ~Conversion();
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // Samples in the device's format that make up the whole sound.
  std::size_t Samples() const { return expected_; }

  // Appends to out what up to inFrames more frames of the sound give; false
  // once the whole sound has been given. Raises EMCIDeviceError when SDL fails.
  bool Next(std::vector<float>& out, std::size_t inFrames);

 private:
  void Put(const float* samples, std::size_t count);

  const SdlLib& sdl_;
  const float* frames_;
  std::size_t count_;
  int channels_;
  std::vector<float> mono_;
  SDL_AudioStream* stream_ = nullptr;
  std::size_t expected_ = 0;
  std::size_t held_ = 0;
  std::size_t done_ = 0;
  std::size_t given_ = 0;
  bool finished_ = false;
};

// Samples in the device's format that frameCount frames at rate make.
std::size_t DeviceSamples(std::size_t frameCount, int rate);

// Interleaved float frames of any rate and channel count, resampled and
// remixed to the device's format. Raises EMCIDeviceError when the layout
// cannot be converted. Empty when SDL is missing.
std::vector<float> ToDeviceFormat(const float* frames, std::size_t frameCount, int channels,
                                  int rate);
// Raises EMCIDeviceError when sounds of this layout cannot be converted.
void CheckDeviceFormat(int channels, int rate);

// SDL works out its resampler's filter the first time a rate is converted
// (about a millisecond), and a conversion's code is read in on its first run:
// a little silence converted ahead keeps both out of the first announcement.
void PrepareConversion();

}  // namespace media
