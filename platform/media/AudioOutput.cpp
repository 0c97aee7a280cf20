#include "platform/media/AudioOutput.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media/EMCIDeviceError.h"
#include "platform/media/SoundDevice.h"
#include "platform/media/SoundLibs.h"

namespace media {

namespace {

struct Device {
  std::mutex mutex;
  std::condition_variable changed;
  AudioOutputState state = AudioOutputState::kStarting;
  bool started = false;
  bool broken = false;  // no SDL, or its audio would not start: never tried again
  bool rested = false;  // closed at the program's request at least once
  bool wanted = true;   // ready, as the program last asked
  SDL_AudioDeviceID id = 0;
  const void* owner = nullptr;
  // A sound asked for while the device was still opening: the first contact
  // can come before a slow machine has the device up, and a number started
  // late is still heard where a dropped one is not.
  std::vector<float> pending;
  const void* pendingOwner = nullptr;
};

constexpr std::chrono::milliseconds kSettleTime{20};

// Never destroyed: the device's thread may still sit in a stuck sound server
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

bool InitAudio(const SoundLibs& sdl) {
  if (!sdl.HaveSdl()) return false;
  QuietAlsa();
  // Otherwise SDL takes over SIGINT and SIGTERM and the program's sleeps are
  // cut short instead of the program being ended.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return sdl.InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SDL_AudioDeviceID OpenDevice(const SoundLibs& sdl) {
  SDL_AudioSpec want{};
  want.freq = kDeviceRate;
  want.format = AUDIO_F32SYS;
  want.channels = kDeviceChannels;
  // 1024 frames (~21 ms) never dropped out here; 512 sometimes did.
  want.samples = 1024;
  // No changes allowed: SDL converts to whatever the hardware takes, so every
  // sound can be prepared in this one format before the device exists.
  const SDL_AudioDeviceID id = sdl.OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  // Running on silence from now on: a new stream on some servers takes long
  // to start sounding, which an announcement cannot wait for.
  if (id != 0) sdl.PauseAudioDevice(id, 0);
  return id;
}

// The device's thread: opens and closes the device as the program asks, so
// that neither ever blocks the window's thread.
void ServeDevice() {
  const SoundLibs& sdl = LoadSoundLibs();
  Device& device = TheDevice();
  const bool initialised = InitAudio(sdl);
  std::unique_lock lock(device.mutex);
  if (!initialised) {
    device.broken = true;
    device.state = AudioOutputState::kUnavailable;
    device.changed.notify_all();
    // Parked rather than ended: SDL keeps its error text in storage of this
    // thread, and never frees that for a thread it did not make itself.
    device.changed.wait(lock, [] { return false; });
  }
  for (;;) {
    device.changed.wait(lock, [&] { return device.wanted != (device.id != 0); });
    // Readied and let rest again at once (an error box answered on the way
    // back to an idle loop): not worth opening the device for.
    if (device.wanted && device.rested &&
        device.changed.wait_for(lock, kSettleTime, [&] { return !device.wanted; })) {
      continue;
    }
    if (device.wanted) {
      lock.unlock();
      const SDL_AudioDeviceID id = OpenDevice(sdl);
      lock.lock();
      device.id = id;
      // A missing device is tried again at the next readying.
      device.state = id ? AudioOutputState::kReady : AudioOutputState::kUnavailable;
      if (id == 0) device.wanted = false;
      if (id != 0 && device.pendingOwner != nullptr) {
        sdl.QueueAudio(id, device.pending.data(),
                       static_cast<Uint32>(device.pending.size() * sizeof(float)));
        device.owner = device.pendingOwner;
      }
      device.pending.clear();
      device.pendingOwner = nullptr;
    } else {
      const SDL_AudioDeviceID id = device.id;
      device.id = 0;
      device.owner = nullptr;
      device.pending.clear();
      device.pendingOwner = nullptr;
      device.rested = true;
      lock.unlock();
      sdl.CloseAudioDevice(id);
      lock.lock();
      // Only now: resting means SDL's own thread for the device is gone too.
      // Readied again meanwhile, it is starting at once.
      device.state = device.wanted ? AudioOutputState::kStarting : AudioOutputState::kResting;
    }
    device.changed.notify_all();
  }
}

void Want(bool ready) {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.wanted == ready) return;
  device.wanted = ready;
  if (ready && !device.broken && device.state != AudioOutputState::kReady)
    device.state = AudioOutputState::kStarting;
  device.changed.notify_all();
}

std::string SdlErrorText(const SoundLibs& sdl) {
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

}  // namespace

void StartAudioOutput() {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.started) return;
  device.started = true;
  // The thread lives as long as the process: it owns the device.
  std::thread(ServeDevice).detach();
}

void RestAudioOutput() { Want(false); }

void ReadyAudioOutput() { Want(true); }

void RestSoundDevice() { RestAudioOutput(); }

void ReadySoundDevice() { ReadyAudioOutput(); }

AudioOutputState CurrentAudioOutputState() {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  return device.state;
}

AudioOutputState WaitForAudioOutput(std::chrono::milliseconds limit) {
  Device& device = TheDevice();
  std::unique_lock lock(device.mutex);
  device.changed.wait_for(lock, limit, [&] { return device.state != AudioOutputState::kStarting; });
  return device.state;
}

std::vector<float> ToDeviceFormat(const float* frames, std::size_t frameCount, int channels,
                                  int rate) {
  const SoundLibs& sdl = LoadSoundLibs();
  // Without SDL nothing can be heard; the caller still waits the length.
  if (!sdl.HaveSdl()) return {};
  std::vector<float> mono;
  SDL_AudioStream* stream =
      sdl.NewAudioStream(AUDIO_F32SYS, channels, rate, AUDIO_F32SYS, kDeviceChannels, kDeviceRate);
  if (!stream && channels > 1) {
    mono = FoldToMono(frames, frameCount, channels);
    frames = mono.data();
    channels = 1;
    stream = sdl.NewAudioStream(AUDIO_F32SYS, 1, rate, AUDIO_F32SYS, kDeviceChannels, kDeviceRate);
  }
  if (!stream) throw EMCIDeviceError(SdlErrorText(sdl));

  // SDL's resampler holds back the last 512 frames or so of its input (more
  // above the device's rate), and its flush does not give them out: every
  // resampled sound lost its last 10 to 30 ms. Silence after the sound pushes
  // them through; what comes out beyond the sound's own length is cut off.
  const double ratio = static_cast<double>(kDeviceRate) / rate;
  const std::size_t expected =
      rate == kDeviceRate ? frameCount : static_cast<std::size_t>(std::llround(frameCount * ratio));
  const std::size_t held =
      rate == kDeviceRate ? 0 : 1024 * (1 + static_cast<std::size_t>(rate / kDeviceRate));
  std::vector<float> out;
  out.reserve((expected + static_cast<std::size_t>(held * ratio) + 1024) * kDeviceChannels);
  auto drain = [&] {
    const int bytes = sdl.AudioStreamAvailable(stream);
    if (bytes <= 0) return;
    const std::size_t old = out.size();
    out.resize(old + bytes / sizeof(float));
    const int got = sdl.AudioStreamGet(stream, out.data() + old, bytes);
    out.resize(old + (got > 0 ? got / sizeof(float) : 0));
  };
  // In pieces: the stream's length arguments are ints, and a long file would
  // otherwise be held twice over inside the stream.
  const std::size_t piece = 1 << 15;
  bool failed = false;
  for (std::size_t done = 0; done < frameCount && !failed; done += piece) {
    const std::size_t n = std::min(piece, frameCount - done);
    failed = sdl.AudioStreamPut(stream, frames + done * channels,
                                static_cast<int>(n * channels * sizeof(float))) != 0;
    drain();
  }
  if (!failed && held > 0) {
    const std::vector<float> silence(held * static_cast<std::size_t>(channels));
    failed = sdl.AudioStreamPut(stream, silence.data(),
                                static_cast<int>(silence.size() * sizeof(float))) != 0;
  }
  if (!failed) failed = sdl.AudioStreamFlush(stream) != 0;
  drain();
  out.resize(std::min(out.size(), expected * kDeviceChannels));
  const std::string error = failed ? SdlErrorText(sdl) : std::string();
  sdl.FreeAudioStream(stream);
  if (failed) throw EMCIDeviceError(error);
  return out;
}

void PlayOnDevice(const std::vector<float>& samples, const void* owner) {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.state == AudioOutputState::kStarting && device.wanted) {
    device.pending = samples;
    device.pendingOwner = owner;
    return;
  }
  if (device.state != AudioOutputState::kReady || device.id == 0) return;
  const SoundLibs& sdl = LoadSoundLibs();
  sdl.ClearQueuedAudio(device.id);
  // A sound SDL cannot take is simply not heard; the caller waits its length all the same.
  sdl.QueueAudio(device.id, samples.data(), static_cast<Uint32>(samples.size() * sizeof(float)));
  device.owner = owner;
}

void StopOnDevice(const void* owner) {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.pendingOwner == owner) {
    device.pending.clear();
    device.pendingOwner = nullptr;
  }
  if (device.state != AudioOutputState::kReady || device.id == 0 || device.owner != owner) return;
  LoadSoundLibs().ClearQueuedAudio(device.id);
  device.owner = nullptr;
}

std::size_t QueuedOnDevice() {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.state != AudioOutputState::kReady || device.id == 0) return 0;
  return LoadSoundLibs().GetQueuedAudioSize(device.id);
}

}  // namespace media
