#pragma once

// SDL, libsndfile and the PulseAudio client library are loaded at run time by the audio device's
// thread rather than linked: together with their codecs and SDL's own dependencies they are some
// fifty shared libraries, and loading them before main would hold up the window's first appearance
// for nothing the window needs.
//
// Their headers only give the types; every call goes through this table.
#include <SDL2/SDL.h>
#include <pulse/pulseaudio.h>
#include <sndfile.h>

#include <string>

namespace media {

struct SoundLibs {
  // Empty when the library could not be loaded: dlerror()'s text.
  std::string sdlError;
  std::string sndfileError;
  std::string pulseError;
  bool HaveSdl() const { return sdlError.empty(); }
  bool HaveSndfile() const { return sndfileError.empty(); }
  bool HavePulse() const { return pulseError.empty(); }

  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_GetError) GetError = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&SDL_QueueAudio) QueueAudio = nullptr;
  decltype(&SDL_ClearQueuedAudio) ClearQueuedAudio = nullptr;
  decltype(&SDL_GetQueuedAudioSize) GetQueuedAudioSize = nullptr;
  decltype(&SDL_NewAudioStream) NewAudioStream = nullptr;
  decltype(&SDL_AudioStreamPut) AudioStreamPut = nullptr;
  decltype(&SDL_AudioStreamGet) AudioStreamGet = nullptr;
  decltype(&SDL_AudioStreamAvailable) AudioStreamAvailable = nullptr;
  decltype(&SDL_AudioStreamFlush) AudioStreamFlush = nullptr;
  decltype(&SDL_FreeAudioStream) FreeAudioStream = nullptr;

  decltype(&sf_open) Open = nullptr;
  decltype(&sf_close) Close = nullptr;
  decltype(&sf_strerror) StrError = nullptr;
  decltype(&sf_readf_float) ReadFloatFrames = nullptr;

  decltype(&pa_threaded_mainloop_new) MainloopNew = nullptr;
  decltype(&pa_threaded_mainloop_free) MainloopFree = nullptr;
  decltype(&pa_threaded_mainloop_start) MainloopStart = nullptr;
  decltype(&pa_threaded_mainloop_stop) MainloopStop = nullptr;
  decltype(&pa_threaded_mainloop_lock) MainloopLock = nullptr;
  decltype(&pa_threaded_mainloop_unlock) MainloopUnlock = nullptr;
  decltype(&pa_threaded_mainloop_wait) MainloopWait = nullptr;
  decltype(&pa_threaded_mainloop_signal) MainloopSignal = nullptr;
  decltype(&pa_threaded_mainloop_get_api) MainloopApi = nullptr;
  decltype(&pa_context_new) ContextNew = nullptr;
  decltype(&pa_context_unref) ContextUnref = nullptr;
  decltype(&pa_context_connect) ContextConnect = nullptr;
  decltype(&pa_context_disconnect) ContextDisconnect = nullptr;
  decltype(&pa_context_get_state) ContextState = nullptr;
  decltype(&pa_context_set_state_callback) ContextOnState = nullptr;
  decltype(&pa_stream_new) StreamNew = nullptr;
  decltype(&pa_stream_unref) StreamUnref = nullptr;
  decltype(&pa_stream_connect_playback) StreamConnectPlayback = nullptr;
  decltype(&pa_stream_disconnect) StreamDisconnect = nullptr;
  decltype(&pa_stream_get_state) StreamState = nullptr;
  decltype(&pa_stream_set_state_callback) StreamOnState = nullptr;
  decltype(&pa_stream_set_write_callback) StreamOnWrite = nullptr;
  decltype(&pa_stream_write) StreamWrite = nullptr;
  decltype(&pa_stream_get_buffer_attr) StreamBufferAttr = nullptr;
};

// Loads both libraries. The first call does the work (the audio device's
// thread makes it); a call meanwhile from another thread waits for it, later
// calls return at once.
const SoundLibs& LoadSoundLibs();

}  // namespace media
