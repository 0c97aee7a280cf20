#pragma once

// libsndfile, the decoder of every sound file, loaded at run time (see
// Symbols_posix.h).
#include <sndfile.h>

#include <string>

namespace media {

struct SndfileLib {
  std::string error;  // dlerror()'s text when libsndfile could not be loaded
  bool Loaded() const { return error.empty(); }

  decltype(&sf_open) Open = nullptr;
  decltype(&sf_open_fd) OpenFd = nullptr;
  decltype(&sf_close) Close = nullptr;
  decltype(&sf_error) Error = nullptr;
  decltype(&sf_strerror) StrError = nullptr;
  decltype(&sf_readf_float) ReadFloatFrames = nullptr;
};

// The first call loads the library (the sound device's thread makes it); a
// call meanwhile from another thread waits for it, later calls return at once.
const SndfileLib& LoadSndfile();

}  // namespace media
