#include "platform/media/TMediaPlayer.h"

#include "platform/media/AudioOutput.h"
#include "platform/media/SoundFile.h"

namespace media {

TMediaPlayer::TMediaPlayer() {
  // Started here rather than at the first Play, so that the device is up by
  // the time the first wire is touched.
  StartAudioOutput();
}

TMediaPlayer::~TMediaPlayer() { Close(); }

void TMediaPlayer::Open() {
  Close();
  DecodedSound sound = DecodeSoundFile(FileName);
  length_ = sound.lengthMs;
  samples_ = std::move(sound.samples);
  open_ = true;
}

std::optional<unsigned> TMediaPlayer::Length() const {
  if (!open_) return std::nullopt;
  return length_;
}

void TMediaPlayer::Play() {
  if (open_) PlayOnDevice(samples_, this);
}

void TMediaPlayer::Close() {
  if (!open_) return;
  StopOnDevice(this);
  std::vector<float>().swap(samples_);
  length_.reset();
  open_ = false;
}

}  // namespace media
