#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace media {

// The one audio device of the run, shared by every player. It is opened once,
// off the caller's thread, and then kept running on silence, so that a sound
// starts within one buffer and a stuck sound server cannot hold up the window.

enum class AudioOutputState { kStarting, kReady, kUnavailable };

// The first call starts opening the device in the background; later calls do nothing.
void StartAudioOutput();
AudioOutputState CurrentAudioOutputState();
// Returns as soon as the device is ready or known to be missing, or after limit.
AudioOutputState WaitForAudioOutput(std::chrono::milliseconds limit);

inline constexpr int kDeviceRate = 48000;
inline constexpr int kDeviceChannels = 2;

// Interleaved float frames of any rate and channel count, resampled and
// remixed to kDeviceRate and kDeviceChannels. Raises EMCIDeviceError when the
// layout cannot be converted.
std::vector<float> ToDeviceFormat(const float* frames, std::size_t frameCount, int channels,
                                  int rate);

// Replaces whatever is sounding with samples (in the device's format). Plays
// nothing while the device is starting or missing.
void PlayOnDevice(const std::vector<float>& samples, const void* owner);
// Silences the device if the sound now queued is owner's.
void StopOnDevice(const void* owner);

}  // namespace media
