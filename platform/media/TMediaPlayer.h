#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/media/EMCIDeviceError.h"

namespace media {

// A hidden player for one sound file at a time. Open, Play and Close belong to
// the window's thread; the sound itself is sent out by the audio device's own
// thread, so it goes on while the caller sleeps. Back ends: libsndfile and SDL2
// (posix/TMediaPlayer_posix.cpp), the Windows media control layer
// (win32/TMediaPlayer_win.cpp), each with its own TMediaPlayer::Impl.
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
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace media
