#include "platform/media/posix/SoundDevice_posix.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/media/posix/DeviceOutput_posix.h"
#include "platform/media/EMCIDeviceError.h"
#include "platform/media/SoundDevice.h"
#include "platform/media/posix/SoundLibs_posix.h"

namespace media {

namespace {

// A sound on its way to the device, still in the file's own format: the
// device's thread converts it a piece at a time, so that its start is heard
// before the rest is ready and the window's thread converts nothing.
struct Job {
  std::shared_ptr<const std::vector<float>> frames;
  int channels = 0;
  int rate = 0;
  const void* owner = nullptr;
};

struct Device {
  std::mutex mutex;
  std::condition_variable changed;
  AudioOutputState state = AudioOutputState::kStarting;
  bool started = false;
  bool broken = false;                   // no SDL, or its audio would not start: never tried again
  bool rested = false;                   // closed at the program's request at least once
  bool wanted = true;                    // ready, as the program last asked
  bool opening = false;                  // the thread is opening an output, unlocked
  std::unique_ptr<DeviceOutput> output;  // while ready
  const void* owner = nullptr;
  // The sound to convert next; a new one or a stop bumps the generation, and
  // a conversion under way drops its pieces once it is no longer current.
  std::optional<Job> job;
  unsigned long generation = 0;
  std::size_t preparing = 0;  // bytes of the current sound not yet queued
  // A sound asked for while the device was still opening: the first contact
  // can come before a slow machine has the device up, and a number started
  // late is still heard where a dropped one is not.
  std::optional<Job> pending;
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

// Our own PulseAudio stream starts a sound at once; SDL's device, fed through
// its queue, some 30 ms later. Ours is taken wherever SDL would take PulseAudio
// itself: SDL is told its driver by SDL_AUDIODRIVER, and we follow it.
bool PulseWanted(const SoundLibs& libs) {
  if (!libs.HavePulse()) return false;
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver == nullptr || *driver == '\0' || std::string(driver) == "pulseaudio";
}

// A server that accepts the connection and never answers is given up on
// after this; then SDL tries it in its own way.
constexpr std::chrono::milliseconds kPulseAnswerLimit{2000};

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

// Samples in the device's format that frameCount frames at rate make.
std::size_t DeviceSamples(std::size_t frameCount, int rate) {
  const std::size_t frames =
      rate == kDeviceRate ? frameCount
                          : static_cast<std::size_t>(
                                std::llround(static_cast<double>(frameCount) * kDeviceRate / rate));
  return frames * kDeviceChannels;
}

// SDL's converter for a layout, or nullptr when it has none.
SDL_AudioStream* NewStream(const SoundLibs& sdl, int channels, int rate) {
  return sdl.NewAudioStream(AUDIO_F32SYS, channels, rate, AUDIO_F32SYS, kDeviceChannels,
                            kDeviceRate);
}

// One sound on its way to the device's format, a piece at a time. The frames
// must outlive it.
class Conversion {
 public:
  // Raises EMCIDeviceError when SDL cannot convert the layout.
  Conversion(const SoundLibs& sdl, const float* frames, std::size_t frameCount, int channels,
             int rate)
      : sdl_(sdl), frames_(frames), count_(frameCount), channels_(channels) {
    stream_ = NewStream(sdl, channels, rate);
    if (!stream_ && channels > 1) {
      mono_ = FoldToMono(frames, frameCount, channels);
      frames_ = mono_.data();
      channels_ = 1;
      stream_ = NewStream(sdl, 1, rate);
    }
    if (!stream_) throw EMCIDeviceError(SdlErrorText(sdl));
    // SDL's resampler holds back the last 512 frames or so of its input (more
    // above the device's rate), and its flush does not give them out: every
    // resampled sound lost its last 10 to 30 ms. Silence after the sound
    // pushes them through; what comes out beyond the sound's own length is cut.
    expected_ = DeviceSamples(frameCount, rate);
    held_ = rate == kDeviceRate ? 0 : 1024 * (1 + static_cast<std::size_t>(rate / kDeviceRate));
  }
  ~Conversion() { sdl_.FreeAudioStream(stream_); }
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // Samples in the device's format that make up the whole sound.
  std::size_t Samples() const { return expected_; }

  // Appends to out what up to inFrames more frames of the sound give; false
  // once the whole sound has been given. Raises EMCIDeviceError when SDL fails.
  bool Next(std::vector<float>& out, std::size_t inFrames) {
    if (finished_) return false;
    const std::size_t start = out.size();
    if (done_ < count_) {
      // The stream's length arguments are ints.
      const std::size_t n = std::min({inFrames, count_ - done_, std::size_t{1} << 15});
      Put(frames_ + done_ * channels_, n * channels_);
      done_ += n;
    } else {
      if (held_ > 0) Put(std::vector<float>(held_ * channels_).data(), held_ * channels_);
      if (sdl_.AudioStreamFlush(stream_) != 0) throw EMCIDeviceError(SdlErrorText(sdl_));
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

 private:
  void Put(const float* samples, std::size_t count) {
    if (sdl_.AudioStreamPut(stream_, samples, static_cast<int>(count * sizeof(float))) != 0)
      throw EMCIDeviceError(SdlErrorText(sdl_));
  }

  const SoundLibs& sdl_;
  const float* frames_;
  std::size_t count_;
  int channels_;
  std::vector<float> mono_;
  SDL_AudioStream* stream_ = nullptr;
  std::size_t expected_ = 0;
  std::size_t held_ = 0;
  std::size_t done_ = 0;
  std::size_t given_ = 0;
  bool finished_ = false;
};

// Enough of the file for the first buffers, so that the sound starts while
// the rest is converted; the resampler holds back up to ~2000 frames.
std::size_t FirstPieceFrames(int rate) { return static_cast<std::size_t>(rate) / 10 + 2048; }

// Converts the waiting sound and queues it piece by piece, without the lock
// while converting. Gives up on it as soon as it is replaced or stopped.
void ConvertAndQueue(const SoundLibs& sdl, Device& device, std::unique_lock<std::mutex>& lock) {
  const Job job = std::move(*device.job);
  device.job.reset();
  const unsigned long generation = device.generation;
  lock.unlock();
  std::vector<float> piece;
  std::optional<Conversion> conversion;
  try {
    conversion.emplace(sdl, job.frames->data(), job.frames->size() / job.channels, job.channels,
                       job.rate);
  } catch (const EMCIDeviceError&) {
    // The open checked the layout; a sound SDL cannot take after all is not heard.
  }
  bool more = conversion.has_value();
  std::size_t frames = FirstPieceFrames(job.rate);
  std::size_t converted = 0;
  while (more) {
    piece.clear();
    try {
      more = conversion->Next(piece, frames);
    } catch (const EMCIDeviceError&) {
      more = false;
    }
    // No piece larger than all before it: converting one then takes a small
    // part of the time the queue plays, even on a busy machine. A large
    // second piece, converted while the first played, came too late there,
    // and the sound broke off for a moment.
    converted += frames;
    frames = std::min(converted, std::size_t{1} << 15);
    lock.lock();
    const bool current = device.generation == generation && device.output;
    if (current && !piece.empty()) {
      device.output->Queue(piece.data(), piece.size());
      device.preparing -= std::min(device.preparing, piece.size() * sizeof(float));
    }
    lock.unlock();
    if (!current) break;
  }
  lock.lock();
  if (device.generation == generation) device.preparing = 0;
}

// SDL works out its resampler's filter the first time a rate is converted
// (about a millisecond), and a conversion's code is read in on its first run:
// a little silence converted here keeps both out of the first announcement.
void PrepareConversion() {
  const std::vector<float> silence(4096);
  try {
    ToDeviceFormat(silence.data(), silence.size(), 1, kDeviceRate / 2);
  } catch (const EMCIDeviceError&) {
    // Then the sounds will not convert either, and are not heard.
  }
}

// Makes job the device's sound, for its thread to convert and queue.
void StartJob(Device& device, Job job) {
  device.owner = job.owner;
  device.preparing = DeviceSamples(job.frames->size() / job.channels, job.rate) * sizeof(float);
  device.job = std::move(job);
  ++device.generation;
}

// The device's thread: opens and closes the device as the program asks, so
// that neither ever blocks the window's thread.
void ServeDevice() {
  Device& device = TheDevice();
  {
    // Told to rest before it ever started (the window not yet up): the
    // libraries too wait till the device is wanted.
    std::unique_lock lock(device.mutex);
    if (!device.wanted) {
      device.state = AudioOutputState::kResting;
      device.changed.notify_all();
      device.changed.wait(lock, [&] { return device.wanted; });
    }
  }
  const SoundLibs& sdl = LoadSoundLibs();
  PrepareConversion();
  // SDL's audio is started only when our own stream cannot be had.
  const bool pulse = sdl.HaveSdl() && PulseWanted(sdl);
  bool sdlStarted = !pulse && InitAudio(sdl);
  std::unique_lock lock(device.mutex);
  auto park = [&] {
    device.broken = true;
    device.state = AudioOutputState::kUnavailable;
    device.changed.notify_all();
    // Parked rather than ended: SDL keeps its error text in storage of this
    // thread, and never frees that for a thread it did not make itself.
    device.changed.wait(lock, [] { return false; });
  };
  if (!pulse && !sdlStarted) park();
  for (;;) {
    device.changed.wait(lock, [&] {
      return device.wanted != (device.output != nullptr) || (device.job && device.output);
    });
    if (device.wanted == (device.output != nullptr)) {
      ConvertAndQueue(sdl, device, lock);
      continue;
    }
    // Readied and let rest again at once (an error box answered on the way
    // back to an idle loop): not worth opening the device for.
    if (device.wanted && device.rested &&
        device.changed.wait_for(lock, kSettleTime, [&] { return !device.wanted; })) {
      continue;
    }
    if (device.wanted) {
      device.opening = true;
      lock.unlock();
      std::unique_ptr<DeviceOutput> output;
      if (pulse) output = OpenPulseOutput(sdl, kPulseAnswerLimit);
      if (!output && !sdlStarted) sdlStarted = InitAudio(sdl);
      if (!output && sdlStarted) output = OpenSdlOutput(sdl);
      lock.lock();
      device.opening = false;
      if (!output && !sdlStarted) park();
      device.output = std::move(output);
      // A missing device is tried again at the next readying.
      device.state = device.output ? AudioOutputState::kReady : AudioOutputState::kUnavailable;
      if (!device.output) device.wanted = false;
      if (device.output && device.pending) StartJob(device, std::move(*device.pending));
      device.pending.reset();
    } else {
      std::unique_ptr<DeviceOutput> output = std::move(device.output);
      device.owner = nullptr;
      device.job.reset();
      device.pending.reset();
      ++device.generation;
      device.preparing = 0;
      device.rested = true;
      lock.unlock();
      output.reset();
      lock.lock();
      // Only now: resting means the device's own thread is gone too.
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
  // Readied and let rest again before anything was opened: nothing will be,
  // and the thread may never wake to say so.
  if (!ready && device.state == AudioOutputState::kStarting && !device.opening)
    device.state = AudioOutputState::kResting;
  device.changed.notify_all();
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
  if (!sdl.HaveSdl()) return {};
  Conversion conversion(sdl, frames, frameCount, channels, rate);
  std::vector<float> out;
  out.reserve(conversion.Samples());
  while (conversion.Next(out, frameCount)) {
  }
  return out;
}

void CheckDeviceFormat(int channels, int rate) {
  const SoundLibs& sdl = LoadSoundLibs();
  // Without SDL nothing can be heard; the caller still waits the length.
  if (!sdl.HaveSdl()) return;
  // A conversion of no frames chooses its converter as the real one will.
  Conversion(sdl, nullptr, 0, channels, rate);
}

void PlayOnDevice(std::shared_ptr<const std::vector<float>> frames, int channels, int rate,
                  const void* owner) {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (!frames || channels <= 0 || rate <= 0) return;
  Job job{std::move(frames), channels, rate, owner};
  if (device.state == AudioOutputState::kStarting && device.wanted) {
    device.pending = std::move(job);
    return;
  }
  if (device.state != AudioOutputState::kReady || !device.output) return;
  device.output->Clear();
  StartJob(device, std::move(job));
  device.changed.notify_all();
}

void StopOnDevice(const void* owner) {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.pending && device.pending->owner == owner) device.pending.reset();
  if (device.state != AudioOutputState::kReady || !device.output || device.owner != owner) return;
  device.output->Clear();
  device.job.reset();
  ++device.generation;
  device.preparing = 0;
  device.owner = nullptr;
}

std::size_t QueuedOnDevice() {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.state != AudioOutputState::kReady || !device.output) return 0;
  return device.output->Queued() + device.preparing;
}

}  // namespace media
