#pragma once

// The PulseAudio client library, for the stream of our own, loaded at run time
// (see Symbols_posix.h).
#include <pulse/pulseaudio.h>

#include <string>

namespace media {

struct PulseLib {
  std::string error;  // dlerror()'s text when libpulse could not be loaded
  bool Loaded() const { return error.empty(); }

  decltype(&pa_threaded_mainloop_new) MainloopNew = nullptr;
  decltype(&pa_threaded_mainloop_free) MainloopFree = nullptr;
  decltype(&pa_threaded_mainloop_start) MainloopStart = nullptr;
  decltype(&pa_threaded_mainloop_stop) MainloopStop = nullptr;
  decltype(&pa_threaded_mainloop_lock) MainloopLock = nullptr;
  decltype(&pa_threaded_mainloop_unlock) MainloopUnlock = nullptr;
  decltype(&pa_threaded_mainloop_get_api) MainloopApi = nullptr;
  decltype(&pa_context_new) ContextNew = nullptr;
  decltype(&pa_context_unref) ContextUnref = nullptr;
  decltype(&pa_context_connect) ContextConnect = nullptr;
  decltype(&pa_context_disconnect) ContextDisconnect = nullptr;
  decltype(&pa_context_get_state) ContextState = nullptr;
  decltype(&pa_stream_new) StreamNew = nullptr;
  decltype(&pa_stream_unref) StreamUnref = nullptr;
  decltype(&pa_stream_connect_playback) StreamConnectPlayback = nullptr;
  decltype(&pa_stream_disconnect) StreamDisconnect = nullptr;
  decltype(&pa_stream_get_state) StreamState = nullptr;
  decltype(&pa_stream_set_write_callback) StreamOnWrite = nullptr;
  decltype(&pa_stream_write) StreamWrite = nullptr;
  decltype(&pa_stream_get_buffer_attr) StreamBufferAttr = nullptr;
};

// The first call loads the library (the sound device's thread makes it); a
// call meanwhile from another thread waits for it, later calls return at once.
const PulseLib& LoadPulse();

}  // namespace media
