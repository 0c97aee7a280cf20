#pragma once

// The Linux edition's one sound device of the run, shared by every player
// (RestSoundDevice and ReadySoundDevice: platform/media/SoundDevice.h). It is
// opened off the caller's thread, by a thread of its own that also loads the
// sound libraries, so that neither they nor a stuck sound server hold up the
// window. While ready it runs on silence, so that a sound starts within one
// buffer.
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/media/SoundDevice.h"

namespace media {

enum class SoundDeviceState { kStarting, kReady, kResting, kUnavailable };

// The first call starts the device's thread and readies the device, unless
// it was told to rest before: then the thread loads nothing until the device
// is readied. Later calls do nothing.
void StartSoundDevice();
SoundDeviceState CurrentSoundDeviceState();
// Returns as soon as the device is no longer starting (ready, resting or
// known to be missing), or after limit.
SoundDeviceState WaitForSoundDevice(std::chrono::milliseconds limit);

// Replaces whatever is sounding with frames of the given layout (interleaved
// floats, as the file holds them): its start converted and queued here, the
// rest on the device's own thread while it plays. While the device is still
// opening the sound starts as soon as it is up; nothing is played while it
// rests or is missing.
void PlayOnDevice(std::shared_ptr<const std::vector<float>> frames, int channels, int rate,
                  const void* owner);
// Silences the device if the sound now queued is owner's.
void StopOnDevice(const void* owner);
// Bytes of sound still to go to the device, queued or still being converted
// (0 while resting or missing).
std::size_t QueuedOnDevice();

}  // namespace media
