/*
 * Loads libSDL2-2.0.so.0 once per process into the SdlLib table that the SDL output and the sample
 * Conversion call through.
 */
#include "platform/media/posix/SdlLib_posix.h"

#include "platform/media/posix/Symbols_posix.h"

namespace media {

const SdlLib& LoadSdl() {
  // The lambda runs on the first call only: a failed load keeps its error here, and no later call
  // tries the library again.
  static const SdlLib lib = [] {
    SdlLib l;
    // Both the playback device's functions and SDL_AudioStream's converter are bound; any
    // non-empty text left here is what Loaded() reports as a missing library.
    l.error = symbols::Bind("libSDL2-2.0.so.0", WP_SYMBOL(l, SetHint, SDL_SetHint),
                            WP_SYMBOL(l, GetError, SDL_GetError),
                            WP_SYMBOL(l, InitSubSystem, SDL_InitSubSystem),
                            WP_SYMBOL(l, QuitSubSystem, SDL_QuitSubSystem),
                            WP_SYMBOL(l, OpenAudioDevice, SDL_OpenAudioDevice),
                            WP_SYMBOL(l, CloseAudioDevice, SDL_CloseAudioDevice),
                            WP_SYMBOL(l, PauseAudioDevice, SDL_PauseAudioDevice),
                            WP_SYMBOL(l, QueueAudio, SDL_QueueAudio),
                            WP_SYMBOL(l, ClearQueuedAudio, SDL_ClearQueuedAudio),
                            WP_SYMBOL(l, GetQueuedAudioSize, SDL_GetQueuedAudioSize),
                            WP_SYMBOL(l, NewAudioStream, SDL_NewAudioStream),
                            WP_SYMBOL(l, AudioStreamPut, SDL_AudioStreamPut),
                            WP_SYMBOL(l, AudioStreamGet, SDL_AudioStreamGet),
                            WP_SYMBOL(l, AudioStreamAvailable, SDL_AudioStreamAvailable),
                            WP_SYMBOL(l, AudioStreamFlush, SDL_AudioStreamFlush),
                            WP_SYMBOL(l, FreeAudioStream, SDL_FreeAudioStream));
    return l;
  }();
  return lib;
}

}  // namespace media
