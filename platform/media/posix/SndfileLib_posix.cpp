/*
 * Loads libsndfile.so.1 once into the SndfileLib table of decoder functions; the static's lambda
 * runs on the first call only, so a failed load is not retried.
 */
#include "platform/media/posix/SndfileLib_posix.h"

#include "platform/media/posix/Symbols_posix.h"

namespace media {

const SndfileLib& LoadSndfile() {
  static const SndfileLib lib = [] {
    SndfileLib l;
    l.error = symbols::Bind("libsndfile.so.1", WP_SYMBOL(l, Open, sf_open),
                            WP_SYMBOL(l, OpenFd, sf_open_fd), WP_SYMBOL(l, Close, sf_close),
                            WP_SYMBOL(l, Error, sf_error), WP_SYMBOL(l, StrError, sf_strerror),
                            WP_SYMBOL(l, ReadFloatFrames, sf_readf_float));
    return l;
  }();
  return lib;
}

}  // namespace media
