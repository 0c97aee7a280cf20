#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/media/posix/PulseLib_posix.h"
#include "platform/media/posix/SdlLib_posix.h"

namespace media {

// The one format every sound is converted to before it is queued.
inline constexpr int kDeviceRate = 48000;
inline constexpr int kDeviceChannels = 2;

// Where the audio device's thread sends sound, already in the device's
// format: interleaved float stereo at 48 kHz. Opened and closed by that
// thread; a new output runs on silence until it is given a sound.
class DeviceOutput {
 public:
  virtual ~DeviceOutput() = default;
  // Appends samples to what is still to sound.
  virtual void Queue(const float* samples, std::size_t count) = 0;
  // Silence from now on; the next samples queued start a sound of their own.
  virtual void Clear() = 0;
  // Bytes queued that have not yet gone to the system.
  virtual std::size_t Queued() const = 0;
};

// An empty buffer with room for `samples`, its memory touched here. Memory
// that a thread writes for the first time costs a page fault a page (some
// 10 to 15 µs each on our virtual machines): made on the device's thread,
// the room a sound's start needs is in place before the window's thread
// writes into it.
inline std::vector<float> RoomFor(std::size_t samples) {
  std::vector<float> buffer(samples);
  buffer.clear();
  return buffer;
}

// SDL's own device, fed through its queue. Null when SDL cannot open one.
std::unique_ptr<DeviceOutput> OpenSdlOutput(const SdlLib& sdl);

// A PulseAudio stream of our own. A sound queued after a Clear is written over
// what the server still holds, so that it starts at once instead of behind
// SDL's buffer and the server's. Up to `room` samples queued at once take no
// new memory. Null when no server answers within `limit`.
std::unique_ptr<DeviceOutput> OpenPulseOutput(const PulseLib& pa, std::chrono::milliseconds limit,
                                              std::size_t room);

}  // namespace media
