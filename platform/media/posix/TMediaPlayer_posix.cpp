#include "platform/media/TMediaPlayer.h"
#include "platform/media/posix/SoundDevice_posix.h"
#include "platform/media/posix/SoundFile_posix.h"

namespace media {

struct TMediaPlayer::Impl {
  bool open = false;
  DecodedSound sound;
};

TMediaPlayer::TMediaPlayer() : impl_(std::make_unique<Impl>()) {
  // Started here rather than at the first Play, so that the device is up by
  // the time the first wire is touched.
  StartSoundDevice();
}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::Open() {
  Close();
  impl_->sound = DecodeSoundFile(FileName);
  impl_->open = true;
}

std::optional<unsigned> TMediaPlayer::Length() const {
  if (!impl_->open) return std::nullopt;
  return impl_->sound.lengthMs;
}

void TMediaPlayer::Play() {
  const DecodedSound& sound = impl_->sound;
  if (impl_->open) PlayOnDevice(sound.frames, sound.channels, sound.rate, this);
}

void TMediaPlayer::Close() {
  if (!impl_->open) return;
  StopOnDevice(this);
  impl_->sound = {};
  impl_->open = false;
}

}  // namespace media
