/*
 * Loads SDL2, libsndfile and the PulseAudio client library with dlopen at run time and fills the
 * shared SoundLibs table with their entry points. LoadSoundLibs runs Load at most once per process
 * through call_once, and every caller then reads the same table without locking. Each library is
 * bound on its own, so one that fails leaves the other two usable. Its result is kept as an error
 * string that is empty only when the library opened and every listed symbol was found.
 */
#include "platform/media/posix/SoundLibs_posix.h"

#include <dlfcn.h>

#include <mutex>

namespace media {

namespace {

std::string LastDlError() {
  // dlerror returns null when no error has happened since its last call, so a fixed text stands
  // in.
  const char* text = dlerror();
  return text ? text : "cannot be loaded";
}

// Every symbol or none: a library missing one is treated as missing.
template <class... Fn>
std::string Bind(const char* soname, std::pair<Fn*, const char*>... entries) {
  // RTLD_NOW resolves the library's undefined symbols here, so a broken dependency fails this call
  // rather than a later one; RTLD_LOCAL keeps its symbols from resolving libraries loaded
  // afterwards.
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return LastDlError();
  bool whole = true;
  auto bind = [&](auto* slot, const char* name) {
    void* symbol = dlsym(lib, name);
    // A missing symbol leaves its slot null but does not stop the remaining ones from being bound.
    if (!symbol) whole = false;
    *slot = reinterpret_cast<std::remove_pointer_t<decltype(slot)>>(symbol);
  };
  (bind(entries.first, entries.second), ...);
  // Left loaded for the rest of the run: SDL's device thread runs its code.
  return whole ? std::string() : LastDlError();
}

// One spelling gives both the slot and the exported name, and Bind deduces each slot's function
// type from the pointer.
#define WP_ENTRY(slot, name) \
  std::pair { &(slot), #name }

void Load(SoundLibs& l) {
  l.sdlError = Bind(
      "libSDL2-2.0.so.0", WP_ENTRY(l.SetHint, SDL_SetHint), WP_ENTRY(l.GetError, SDL_GetError),
      WP_ENTRY(l.InitSubSystem, SDL_InitSubSystem), WP_ENTRY(l.QuitSubSystem, SDL_QuitSubSystem),
      WP_ENTRY(l.OpenAudioDevice, SDL_OpenAudioDevice),
      WP_ENTRY(l.CloseAudioDevice, SDL_CloseAudioDevice),
      WP_ENTRY(l.PauseAudioDevice, SDL_PauseAudioDevice), WP_ENTRY(l.QueueAudio, SDL_QueueAudio),
      WP_ENTRY(l.ClearQueuedAudio, SDL_ClearQueuedAudio),
      WP_ENTRY(l.GetQueuedAudioSize, SDL_GetQueuedAudioSize),
      WP_ENTRY(l.NewAudioStream, SDL_NewAudioStream),
      WP_ENTRY(l.AudioStreamPut, SDL_AudioStreamPut),
      WP_ENTRY(l.AudioStreamGet, SDL_AudioStreamGet),
      WP_ENTRY(l.AudioStreamAvailable, SDL_AudioStreamAvailable),
      WP_ENTRY(l.AudioStreamFlush, SDL_AudioStreamFlush),
      WP_ENTRY(l.FreeAudioStream, SDL_FreeAudioStream));
  // Only these four libsndfile entries are looked up; the other slots in the table stay null.
  l.sndfileError =
      Bind("libsndfile.so.1", WP_ENTRY(l.Open, sf_open), WP_ENTRY(l.Close, sf_close),
           WP_ENTRY(l.StrError, sf_strerror), WP_ENTRY(l.ReadFloatFrames, sf_readf_float));
  l.pulseError = Bind(
      "libpulse.so.0", WP_ENTRY(l.MainloopNew, pa_threaded_mainloop_new),
      WP_ENTRY(l.MainloopFree, pa_threaded_mainloop_free),
      WP_ENTRY(l.MainloopStart, pa_threaded_mainloop_start),
      WP_ENTRY(l.MainloopStop, pa_threaded_mainloop_stop),
      WP_ENTRY(l.MainloopLock, pa_threaded_mainloop_lock),
      WP_ENTRY(l.MainloopUnlock, pa_threaded_mainloop_unlock),
      WP_ENTRY(l.MainloopWait, pa_threaded_mainloop_wait),
      WP_ENTRY(l.MainloopSignal, pa_threaded_mainloop_signal),
      WP_ENTRY(l.MainloopApi, pa_threaded_mainloop_get_api), WP_ENTRY(l.ContextNew, pa_context_new),
      WP_ENTRY(l.ContextUnref, pa_context_unref), WP_ENTRY(l.ContextConnect, pa_context_connect),
      WP_ENTRY(l.ContextDisconnect, pa_context_disconnect),
      WP_ENTRY(l.ContextState, pa_context_get_state),
      WP_ENTRY(l.ContextOnState, pa_context_set_state_callback),
      WP_ENTRY(l.StreamNew, pa_stream_new), WP_ENTRY(l.StreamUnref, pa_stream_unref),
      WP_ENTRY(l.StreamConnectPlayback, pa_stream_connect_playback),
      WP_ENTRY(l.StreamDisconnect, pa_stream_disconnect),
      WP_ENTRY(l.StreamState, pa_stream_get_state),
      WP_ENTRY(l.StreamOnState, pa_stream_set_state_callback),
      WP_ENTRY(l.StreamOnWrite, pa_stream_set_write_callback),
      WP_ENTRY(l.StreamWrite, pa_stream_write),
      WP_ENTRY(l.StreamBufferAttr, pa_stream_get_buffer_attr));
}

#undef WP_ENTRY

// Shared by every caller; the table is written only inside call_once.
std::once_flag loaded;
SoundLibs libs;

}  // namespace

const SoundLibs& LoadSoundLibs() {
  // If Load throws, call_once leaves the flag unset, so the next call runs Load again.
  std::call_once(loaded, [] { Load(libs); });
  return libs;
}

}  // namespace media
