#pragma once

#include <chrono>
#include <thread>

#include "platform/media/posix/SoundDevice_posix.h"

// The state the sound device comes to within `limit`, asked every
// millisecond: a rest is finished only once the device's thread has closed
// its output, and no wait of the device's own covers that.
inline media::SoundDeviceState DeviceComesTo(media::SoundDeviceState wanted,
                                             std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (media::CurrentSoundDeviceState() != wanted && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return media::CurrentSoundDeviceState();
}
