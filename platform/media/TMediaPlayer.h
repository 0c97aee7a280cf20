#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/media/EMCIDeviceError.h"
#ifndef _WIN32
#include "platform/media/posix/SoundFile_posix.h"
#endif

namespace media {

// A hidden player for one sound file at a time. Open, Play and Close belong to
// the window's thread; the sound itself is sent out by the audio device's own
// thread, so it goes on while the caller sleeps. Back ends: libsndfile and SDL2
// (posix/TMediaPlayer_posix.cpp), the Windows media control layer
// (win32/TMediaPlayer_win.cpp).
class TMediaPlayer {
 public:
  TMediaPlayer();
  ~TMediaPlayer();
  TMediaPlayer(const TMediaPlayer&) = delete;
  TMediaPlayer& operator=(const TMediaPlayer&) = delete;

  std::string FileName;

  // Opens FileName, closing any file still open first. A file that cannot be
  // opened raises EMCIDeviceError with the system's (or decoder's) text and
  // leaves the player closed. On Linux the whole file is read here, so no file
  // stays open between sounds.
  void Open();
  // Milliseconds of the open sound; nullopt when closed or when the file does
  // not tell its length. Never more than the file really holds, whatever its
  // header claims.
  std::optional<unsigned> Length() const;
  // Starts the open sound from its beginning and returns at once. Without a
  // working audio device nothing is heard and nothing is raised.
  void Play();
  // Stops the sound and forgets the file; nothing happens when already closed.
  void Close();

 private:
#ifdef _WIN32
  unsigned device_ = 0;  // the media control layer's device for the file; 0 when closed
  // What the wave data in the file lasts, when its header claims more.
  std::optional<unsigned> heldMs_;
#else
  bool open_ = false;
  DecodedSound sound_;
#endif
};

}  // namespace media
