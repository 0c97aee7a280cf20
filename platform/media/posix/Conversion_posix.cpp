#include "platform/media/posix/Conversion_posix.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/media/EMCIDeviceError.h"
#include "platform/media/posix/DeviceOutput_posix.h"

namespace media {

namespace {

std::string SdlErrorText(const SdlLib& sdl) {
  const std::string text = sdl.GetError();
  return text.empty() ? "Unknown error code" : text;
}

// Averages all channels into one, for layouts that SDL cannot remix.
std::vector<float> FoldToMono(const float* frames, std::size_t frameCount, int channels) {
  std::vector<float> mono(frameCount);
  for (std::size_t i = 0; i < frameCount; ++i) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) sum += frames[i * channels + c];
    mono[i] = sum / static_cast<float>(channels);
  }
  return mono;
}

// SDL's converter for a layout, or nullptr when it has none.
SDL_AudioStream* NewStream(const SdlLib& sdl, int channels, int rate) {
  return sdl.NewAudioStream(AUDIO_F32SYS, channels, rate, AUDIO_F32SYS, kDeviceChannels,
                            kDeviceRate);
}

}  // namespace

std::size_t DeviceSamples(std::size_t frameCount, int rate) {
  const std::size_t frames =
      rate == kDeviceRate ? frameCount
                          : static_cast<std::size_t>(
                                std::llround(static_cast<double>(frameCount) * kDeviceRate / rate));
  return frames * kDeviceChannels;
}

Conversion::Conversion(const SdlLib& sdl, const float* frames, std::size_t frameCount, int channels,
                       int rate)
    : sdl_(sdl), frames_(frames), count_(frameCount), channels_(channels) {
  stream_ = NewStream(sdl, channels, rate);
  if (!stream_ && channels > 1) {
    mono_ = FoldToMono(frames, frameCount, channels);
    frames_ = mono_.data();
    channels_ = 1;
    stream_ = NewStream(sdl, 1, rate);
  }
  if (!stream_) throw EMCIDeviceError(MediaErrorKind::kUnsupported, SdlErrorText(sdl));
  // SDL's resampler holds back the last 512 frames or so of its input (more
  // above the device's rate), and its flush does not give them out: every
  // resampled sound lost its last 10 to 30 ms. Silence after the sound
  // pushes them through; what comes out beyond the sound's own length is cut.
  expected_ = DeviceSamples(frameCount, rate);
  held_ = rate == kDeviceRate ? 0 : 1024 * (1 + static_cast<std::size_t>(rate / kDeviceRate));
}

Conversion::~Conversion() { sdl_.FreeAudioStream(stream_); }

bool Conversion::Next(std::vector<float>& out, std::size_t inFrames) {
  if (finished_) return false;
  const std::size_t start = out.size();
  if (done_ < count_) {
    // The stream's length arguments are ints.
    const std::size_t n = std::min({inFrames, count_ - done_, std::size_t{1} << 15});
    Put(frames_ + done_ * channels_, n * channels_);
    done_ += n;
  } else {
    if (held_ > 0) Put(std::vector<float>(held_ * channels_).data(), held_ * channels_);
    if (sdl_.AudioStreamFlush(stream_) != 0)
      throw EMCIDeviceError(MediaErrorKind::kOther, SdlErrorText(sdl_));
    finished_ = true;
  }
  const int bytes = sdl_.AudioStreamAvailable(stream_);
  if (bytes > 0) {
    out.resize(start + bytes / sizeof(float));
    const int got = sdl_.AudioStreamGet(stream_, out.data() + start, bytes);
    out.resize(start + (got > 0 ? got / sizeof(float) : 0));
  }
  const std::size_t room = expected_ - given_;
  if (out.size() - start > room) out.resize(start + room);
  given_ += out.size() - start;
  return !finished_;
}

void Conversion::Put(const float* samples, std::size_t count) {
  if (sdl_.AudioStreamPut(stream_, samples, static_cast<int>(count * sizeof(float))) != 0)
    throw EMCIDeviceError(MediaErrorKind::kOther, SdlErrorText(sdl_));
}

std::vector<float> ToDeviceFormat(const float* frames, std::size_t frameCount, int channels,
                                  int rate) {
  const SdlLib& sdl = LoadSdl();
  if (!sdl.Loaded()) return {};
  Conversion conversion(sdl, frames, frameCount, channels, rate);
  std::vector<float> out;
  out.reserve(conversion.Samples());
  while (conversion.Next(out, frameCount)) {
  }
  return out;
}

void CheckDeviceFormat(int channels, int rate) {
  const SdlLib& sdl = LoadSdl();
  // Without SDL nothing can be heard; the caller still waits the length.
  if (!sdl.Loaded()) return;
  // A conversion of no frames chooses its converter as the real one will.
  Conversion(sdl, nullptr, 0, channels, rate);
}

void PrepareConversion() {
  const std::vector<float> silence(4096);
  try {
    ToDeviceFormat(silence.data(), silence.size(), 1, kDeviceRate / 2);
  } catch (const EMCIDeviceError&) {
    // Then the sounds will not convert either, and are not heard.
  }
}

}  // namespace media
