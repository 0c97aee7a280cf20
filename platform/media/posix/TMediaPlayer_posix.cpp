#include "platform/media/TMediaPlayer.h"

#include "platform/media/posix/SoundDevice_posix.h"
#include "platform/media/posix/SoundFile_posix.h"

namespace media {

TMediaPlayer::TMediaPlayer() {
  // Started here rather than at the first Play, so that the device is up by
  // the time the first wire is touched.
  StartAudioOutput();
}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::Open() {
  Close();
  sound_ = DecodeSoundFile(FileName);
  open_ = true;
}

std::optional<unsigned> TMediaPlayer::Length() const {
  if (!open_) return std::nullopt;
  return sound_.lengthMs;
}

void TMediaPlayer::Play() {
  if (open_) PlayOnDevice(sound_.frames, sound_.channels, sound_.rate, this);
}

void TMediaPlayer::Close() {
  if (!open_) return;
  StopOnDevice(this);
  sound_ = {};
  open_ = false;
}

}  // namespace media
