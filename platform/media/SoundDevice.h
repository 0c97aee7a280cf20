#pragma once

namespace media {

// The system's sound device as every player shares it. A device kept running
// between sounds (so that a sound starts at once) keeps the machine awake, so
// the program lets it rest (closed) while nothing can be played and readies it
// again ahead of need; both return at once and do their work in the
// background. Where each sound opens the device itself (the Windows media
// layer) there is nothing to rest.
void RestSoundDevice();
void ReadySoundDevice();

}  // namespace media
