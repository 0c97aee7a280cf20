#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

namespace media {

// The one audio device of the run, shared by every player. It is opened off
// the caller's thread, by a thread of its own that also loads the sound
// libraries, so that neither they nor a stuck sound server hold up the window.
// While ready it runs on silence, so that a sound starts within one buffer; a
// device left running keeps the machine awake, so the program lets it rest
// (closed) whenever nothing can be played, and readies it again ahead of need.

enum class AudioOutputState { kStarting, kReady, kResting, kUnavailable };

// The first call starts the device's thread and readies the device, unless
// it was told to rest before: then the thread loads nothing until the device
// is readied. Later calls do nothing.
void StartAudioOutput();
// Closes the device in the background; nothing is heard until it is readied.
void RestAudioOutput();
// Opens it (again) in the background.
void ReadyAudioOutput();
AudioOutputState CurrentAudioOutputState();
// Returns as soon as the device is no longer starting (ready, resting or
// known to be missing), or after limit.
AudioOutputState WaitForAudioOutput(std::chrono::milliseconds limit);

inline constexpr int kDeviceRate = 48000;
inline constexpr int kDeviceChannels = 2;

// Interleaved float frames of any rate and channel count, resampled and
// remixed to kDeviceRate and kDeviceChannels. Raises EMCIDeviceError when the
// layout cannot be converted. Empty when the sound libraries are missing.
std::vector<float> ToDeviceFormat(const float* frames, std::size_t frameCount, int channels,
                                  int rate);
// Raises EMCIDeviceError when sounds of this layout cannot be converted.
void CheckDeviceFormat(int channels, int rate);

// Replaces whatever is sounding with frames of the given layout (interleaved
// floats, as the file holds them), converted on the device's own thread while
// they play. While the device is still opening the sound starts as soon as it
// is up; nothing is played while it rests or is missing.
void PlayOnDevice(std::shared_ptr<const std::vector<float>> frames, int channels, int rate,
                  const void* owner);
// Silences the device if the sound now queued is owner's.
void StopOnDevice(const void* owner);
// Bytes of sound still to go to the device, queued or still being converted
// (0 while resting or missing).
std::size_t QueuedOnDevice();

}  // namespace media
