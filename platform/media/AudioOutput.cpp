#include "platform/media/AudioOutput.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media/EMCIDeviceError.h"

namespace media {

namespace {

struct Device {
  std::mutex mutex;
  std::condition_variable settled;
  AudioOutputState state = AudioOutputState::kStarting;
  SDL_AudioDeviceID id = 0;
  const void* owner = nullptr;
};

// Never destroyed: the start-up thread may still sit in a stuck sound server
// when the program ends, and must not find its device gone.
Device& TheDevice() {
  static Device* device = new Device;
  return *device;
}

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// On a machine without a sound card libasound writes half a dozen lines to
// stderr at every attempt. Such a machine is simply silent for us, so the lines
// tell the operator nothing. SDL links libasound already; asking it here costs
// no build dependency and does nothing where it is absent.
void QuietAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(&IgnoreAlsaError);
  }
  // Left loaded: the handler is part of the library's state.
}

SDL_AudioDeviceID OpenDevice() {
  QuietAlsa();
  // Otherwise SDL takes over SIGINT and SIGTERM and the program's sleeps are
  // cut short instead of the program being ended.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;

  SDL_AudioSpec want{};
  want.freq = kDeviceRate;
  want.format = AUDIO_F32SYS;
  want.channels = kDeviceChannels;
  // 1024 frames (~21 ms) never dropped out here; 512 sometimes did.
  want.samples = 1024;
  // No changes allowed: SDL converts to whatever the hardware takes, so every
  // sound can be prepared in this one format before the device exists.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (id == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  // Running on silence from now on: a new stream on some servers takes up to
  // two seconds to start sounding, which an announcement cannot wait for.
  SDL_PauseAudioDevice(id, 0);
  return id;
}

void Settle(SDL_AudioDeviceID id) {
  Device& device = TheDevice();
  {
    std::lock_guard lock(device.mutex);
    device.id = id;
    device.state = id ? AudioOutputState::kReady : AudioOutputState::kUnavailable;
  }
  device.settled.notify_all();
}

std::string SdlErrorText() {
  const std::string text = SDL_GetError();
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

}  // namespace

void StartAudioOutput() {
  static std::once_flag started;
  std::call_once(started, [] {
    std::thread([] {
      Settle(OpenDevice());
      // SDL keeps per-thread state (its error text) that only it can free,
      // and this thread is not one of SDL's own.
      SDL_TLSCleanup();
    }).detach();
  });
}

AudioOutputState CurrentAudioOutputState() {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  return device.state;
}

AudioOutputState WaitForAudioOutput(std::chrono::milliseconds limit) {
  Device& device = TheDevice();
  std::unique_lock lock(device.mutex);
  device.settled.wait_for(lock, limit, [&] { return device.state != AudioOutputState::kStarting; });
  return device.state;
}

std::vector<float> ToDeviceFormat(const float* frames, std::size_t frameCount, int channels,
                                  int rate) {
  std::vector<float> mono;
  SDL_AudioStream* stream =
      SDL_NewAudioStream(AUDIO_F32SYS, channels, rate, AUDIO_F32SYS, kDeviceChannels, kDeviceRate);
  if (!stream && channels > 1) {
    mono = FoldToMono(frames, frameCount, channels);
    frames = mono.data();
    channels = 1;
    stream = SDL_NewAudioStream(AUDIO_F32SYS, 1, rate, AUDIO_F32SYS, kDeviceChannels, kDeviceRate);
  }
  if (!stream) throw EMCIDeviceError(SdlErrorText());

  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(
      static_cast<double>(frameCount) * kDeviceRate / rate * kDeviceChannels + 1024));
  auto drain = [&] {
    const int bytes = SDL_AudioStreamAvailable(stream);
    if (bytes <= 0) return;
    const std::size_t old = out.size();
    out.resize(old + bytes / sizeof(float));
    const int got = SDL_AudioStreamGet(stream, out.data() + old, bytes);
    out.resize(old + (got > 0 ? got / sizeof(float) : 0));
  };
  // In pieces: the stream's length arguments are ints, and a long file would
  // otherwise be held twice over inside the stream.
  const std::size_t piece = 1 << 15;
  bool failed = false;
  for (std::size_t done = 0; done < frameCount && !failed; done += piece) {
    const std::size_t n = std::min(piece, frameCount - done);
    failed = SDL_AudioStreamPut(stream, frames + done * channels,
                                static_cast<int>(n * channels * sizeof(float))) != 0;
    drain();
  }
  if (!failed) failed = SDL_AudioStreamFlush(stream) != 0;
  drain();
  const std::string error = failed ? SdlErrorText() : std::string();
  SDL_FreeAudioStream(stream);
  if (failed) throw EMCIDeviceError(error);
  return out;
}

void PlayOnDevice(const std::vector<float>& samples, const void* owner) {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.state != AudioOutputState::kReady) return;
  SDL_ClearQueuedAudio(device.id);
  // A sound SDL cannot take is simply not heard; the caller waits its length all the same.
  SDL_QueueAudio(device.id, samples.data(), static_cast<Uint32>(samples.size() * sizeof(float)));
  device.owner = owner;
}

void StopOnDevice(const void* owner) {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.state != AudioOutputState::kReady || device.owner != owner) return;
  SDL_ClearQueuedAudio(device.id);
  device.owner = nullptr;
}

}  // namespace media
