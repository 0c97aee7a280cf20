#include "platform/media/posix/DeviceOutput_posix.h"

namespace media {

namespace {

class SdlOutput final : public DeviceOutput {
 public:
  SdlOutput(const SdlLib& sdl, SDL_AudioDeviceID id) : sdl_(sdl), id_(id) {}
  ~SdlOutput() override { sdl_.CloseAudioDevice(id_); }
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  void Queue(const float* samples, std::size_t count) override {
    sdl_.QueueAudio(id_, samples, static_cast<Uint32>(count * sizeof(float)));
  }
  void Clear() override { sdl_.ClearQueuedAudio(id_); }
  std::size_t Queued() const override { return sdl_.GetQueuedAudioSize(id_); }

 private:
  const SdlLib& sdl_;
  SDL_AudioDeviceID id_;
};

}  // namespace

std::unique_ptr<DeviceOutput> OpenSdlOutput(const SdlLib& sdl) {
  SDL_AudioSpec want{};
  want.freq = kDeviceRate;
  want.format = AUDIO_F32SYS;
  want.channels = kDeviceChannels;
  // 1024 frames (~21 ms) never dropped out here; 512 sometimes did.
  want.samples = 1024;
  // No changes allowed: SDL converts to whatever the hardware takes, so every
  // sound can be prepared in this one format before the device exists.
  const SDL_AudioDeviceID id = sdl.OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (id == 0) return nullptr;
  // Running on silence from now on: a new stream on some servers takes long
  // to start sounding, which an announcement cannot wait for.
  sdl.PauseAudioDevice(id, 0);
  return std::make_unique<SdlOutput>(sdl, id);
}

}  // namespace media
