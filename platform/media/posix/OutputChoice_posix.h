#pragma once

#include <cstddef>
#include <memory>

#include "platform/media/posix/DeviceOutput_posix.h"

namespace media {

// Which output the sound device opens: a PulseAudio stream of our own wherever
// SDL would take PulseAudio itself, SDL's device otherwise, or SDL's when the
// stream cannot be had. Made and used on the sound device's thread only.
class OutputChoice {
 public:
  // Loads the sound libraries (the first call does; see Symbols_posix.h).
  OutputChoice();
  // False when no output can ever be had: no SDL, or its audio would not start.
  bool Possible() const { return pulse_ || sdlStarted_; }
  // An output running on silence; null when none opens this time. Ours has
  // room for `room` samples queued at once (SDL's queue makes its own).
  std::unique_ptr<DeviceOutput> Open(std::size_t room);

 private:
  bool pulse_ = false;
  bool sdlStarted_ = false;
};

}  // namespace media
