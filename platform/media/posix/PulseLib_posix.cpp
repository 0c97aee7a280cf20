/*
 * Loads libpulse.so.0 once per process into the PulseLib table of function pointers that
 * PulseOutput calls through; whether the load worked or not, the table is built by one lambda and
 * kept in a function-local static.
 */
#include "platform/media/posix/PulseLib_posix.h"

#include "platform/media/posix/Symbols_posix.h"

namespace media {

const PulseLib& LoadPulse() {
  // The lambda runs on the first call only, so a failed load is not tried again and its error
  // stays in every later result.
  static const PulseLib lib = [] {
    PulseLib l;
    // The returned text, empty on success, is what Loaded() tests; OpenPulseOutput gives up on the
    // stream of our own while it is not empty.
    l.error = symbols::Bind(
        "libpulse.so.0", WP_SYMBOL(l, MainloopNew, pa_threaded_mainloop_new),
        WP_SYMBOL(l, MainloopFree, pa_threaded_mainloop_free),
        WP_SYMBOL(l, MainloopStart, pa_threaded_mainloop_start),
        WP_SYMBOL(l, MainloopStop, pa_threaded_mainloop_stop),
        WP_SYMBOL(l, MainloopLock, pa_threaded_mainloop_lock),
        WP_SYMBOL(l, MainloopUnlock, pa_threaded_mainloop_unlock),
        WP_SYMBOL(l, MainloopApi, pa_threaded_mainloop_get_api),
        WP_SYMBOL(l, ContextNew, pa_context_new), WP_SYMBOL(l, ContextUnref, pa_context_unref),
        WP_SYMBOL(l, ContextConnect, pa_context_connect),
        WP_SYMBOL(l, ContextDisconnect, pa_context_disconnect),
        WP_SYMBOL(l, ContextState, pa_context_get_state), WP_SYMBOL(l, StreamNew, pa_stream_new),
        WP_SYMBOL(l, StreamUnref, pa_stream_unref),
        WP_SYMBOL(l, StreamConnectPlayback, pa_stream_connect_playback),
        WP_SYMBOL(l, StreamDisconnect, pa_stream_disconnect),
        WP_SYMBOL(l, StreamState, pa_stream_get_state),
        WP_SYMBOL(l, StreamOnWrite, pa_stream_set_write_callback),
        WP_SYMBOL(l, StreamWrite, pa_stream_write),
        WP_SYMBOL(l, StreamBufferAttr, pa_stream_get_buffer_attr));
    return l;
  }();
  return lib;
}

}  // namespace media
