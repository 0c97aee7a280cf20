#include "platform/media/posix/SoundDevice_posix.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/media/EMCIDeviceError.h"
#include "platform/media/posix/Conversion_posix.h"
#include "platform/media/posix/OutputChoice_posix.h"
#include "platform/media/posix/SdlLib_posix.h"

namespace media {

namespace {

// A sound on its way to the device, still in the file's own format, converted
// a piece at a time, so that its start is heard before the rest is ready: the
// first piece by Play, the rest by the device's thread.
struct Job {
  std::shared_ptr<const std::vector<float>> frames;
  int channels = 0;
  int rate = 0;
  const void* owner = nullptr;
  // The conversion so far, once its first piece is made.
  std::shared_ptr<Conversion> conversion;
  std::size_t converted = 0;  // frames of the file given to it
  bool done = false;
};

// Where the device's thread is. What the program last asked for is kept
// apart (Device::wanted): the thread follows it one step at a time, and each
// step that takes long is taken without the lock.
enum class Phase {
  kUnstarted,
  kLoading,  // the libraries are loaded once the device is wanted
  kClosed,   // not yet opened
  kRested,   // closed at the program's request
  kOpening,
  kOpen,
  kClosing,
  kMissing,  // the last open found no device: tried again at the next readying
  kParked,   // no SDL, or its audio would not start: never tried again
};

struct Device {
  std::mutex mutex;
  std::condition_variable changed;
  Phase phase = Phase::kUnstarted;
  bool wanted = true;                    // ready, as the program last asked
  std::unique_ptr<DeviceOutput> output;  // while open
  // The sound to convert next. While the device opens it is the one to start
  // as soon as it is up: the first contact can come before a slow machine has
  // the device up, and a number started late is still heard where a dropped
  // one is not.
  std::optional<Job> next;
  // Where Play converts the start of a sound: made by the device's thread
  // before the device first opens (see RoomFor).
  std::vector<float> start;
  // Whose sound the output holds or is being given. A new sound or a stop
  // bumps the generation, and a conversion under way drops its pieces once it
  // is no longer current.
  const void* owner = nullptr;
  unsigned long generation = 0;
  std::size_t unqueued = 0;  // bytes of the current sound not yet queued

  SoundDeviceState State() const {
    switch (phase) {
      case Phase::kOpening:
        return SoundDeviceState::kStarting;
      // Resting means the output's own thread is gone too: not before it is closed.
      case Phase::kOpen:
      case Phase::kClosing:
        return SoundDeviceState::kReady;
      case Phase::kMissing:
      case Phase::kParked:
        return SoundDeviceState::kUnavailable;
      default:
        return wanted ? SoundDeviceState::kStarting : SoundDeviceState::kResting;
    }
  }

  bool HasWork() const {
    switch (phase) {
      case Phase::kClosed:
      case Phase::kRested:
        return wanted;
      case Phase::kOpen:
        return !wanted || next.has_value();
      default:
        return false;
    }
  }

  void Enter(Phase to) {
    phase = to;
    changed.notify_all();
  }

  // Makes `next` the sound the output is being given.
  void Begin() {
    owner = next->owner;
    unqueued = DeviceSamples(next->frames->size() / next->channels, next->rate) * sizeof(float);
    ++generation;
  }

  void Forget() {
    owner = nullptr;
    next.reset();
    ++generation;
    unqueued = 0;
  }
};

constexpr std::chrono::milliseconds kSettleTime{20};

// Never destroyed: the device's thread may still sit in a stuck sound server
// when the program ends, and must not find its device gone.
Device& TheDevice() {
  static Device* device = new Device;
  return *device;
}

// Enough of the file for the first buffers, so that the sound starts while
// the rest is converted; the resampler holds back up to ~2000 frames.
std::size_t FirstPieceFrames(int rate) { return static_cast<std::size_t>(rate) / 10 + 2048; }

// The room made for a sound's start is enough for sounds of this rate and
// above (telephone recordings); a start at a lower rate takes new memory.
constexpr int kLowestRoomyRate = 8000;

std::size_t StartRoom() {
  return DeviceSamples(FirstPieceFrames(kLowestRoomyRate), kLowestRoomyRate);
}

// Converts the job's next piece into `piece`; false once the whole sound has
// been converted, or cannot be.
bool ConvertNext(Job& job, std::vector<float>& piece) {
  piece.clear();
  if (job.done) return false;
  try {
    if (!job.conversion)
      job.conversion = std::make_shared<Conversion>(
          LoadSdl(), job.frames->data(), job.frames->size() / job.channels, job.channels, job.rate);
    // No piece larger than all before it: converting one then takes a small
    // part of the time the queue plays, even on a busy machine. A large
    // second piece, converted while the first played, came too late there,
    // and the sound broke off for a moment.
    const std::size_t frames = job.converted == 0 ? FirstPieceFrames(job.rate)
                                                  : std::min(job.converted, std::size_t{1} << 15);
    job.converted += frames;
    job.done = !job.conversion->Next(piece, frames);
  } catch (const EMCIDeviceError&) {
    // The open checked the layout; a sound SDL cannot take after all is not heard.
    job.done = true;
  }
  return !job.done;
}

void QueuePiece(Device& device, const std::vector<float>& piece) {
  if (piece.empty()) return;
  device.output->Queue(piece.data(), piece.size());
  device.unqueued -= std::min(device.unqueued, piece.size() * sizeof(float));
}

// Converts the rest of the next sound and queues it piece by piece, without
// the lock while converting. Gives up on it as soon as it is replaced or
// stopped.
void ConvertAndQueue(Device& device, std::unique_lock<std::mutex>& lock) {
  Job job = std::move(*device.next);
  device.next.reset();
  const unsigned long generation = device.generation;
  lock.unlock();
  std::vector<float> piece;
  for (bool more = !job.done; more;) {
    more = ConvertNext(job, piece);
    lock.lock();
    const bool current = device.generation == generation && device.phase == Phase::kOpen;
    if (current) QueuePiece(device, piece);
    lock.unlock();
    if (!current) break;
  }
  lock.lock();
  if (device.generation == generation) device.unqueued = 0;
}

// Parked rather than ended: SDL keeps its error text in storage of this
// thread, and never frees that for a thread it did not make itself.
[[noreturn]] void Park(Device& device, std::unique_lock<std::mutex>& lock) {
  device.Enter(Phase::kParked);
  for (;;) device.changed.wait(lock);
}

void Open(Device& device, OutputChoice& choice, std::unique_lock<std::mutex>& lock) {
  // Readied and let rest again at once (an error box answered on the way
  // back to an idle loop): not worth opening the device for.
  if (device.phase == Phase::kRested &&
      device.changed.wait_for(lock, kSettleTime, [&] { return !device.wanted; }))
    return;
  device.Enter(Phase::kOpening);
  lock.unlock();
  std::unique_ptr<DeviceOutput> output = choice.Open(StartRoom());
  lock.lock();
  if (!output && !choice.Possible()) Park(device, lock);
  if (!output) {
    device.wanted = false;
    device.next.reset();
    device.Enter(Phase::kMissing);
    return;
  }
  device.output = std::move(output);
  if (device.next) device.Begin();
  device.Enter(Phase::kOpen);
}

void Close(Device& device, std::unique_lock<std::mutex>& lock) {
  std::unique_ptr<DeviceOutput> output = std::move(device.output);
  device.Forget();
  device.Enter(Phase::kClosing);
  lock.unlock();
  output.reset();
  lock.lock();
  device.Enter(Phase::kRested);
}

// The device's thread: opens and closes the device as the program asks, so
// that neither ever blocks the window's thread.
void ServeDevice() {
  Device& device = TheDevice();
  std::unique_lock lock(device.mutex);
  device.changed.wait(lock, [&] { return device.wanted; });
  lock.unlock();
  OutputChoice choice;
  std::vector<float> start = RoomFor(StartRoom());
  lock.lock();
  if (!choice.Possible()) Park(device, lock);
  device.start = std::move(start);
  device.Enter(Phase::kClosed);
  for (;;) {
    device.changed.wait(lock, [&] { return device.HasWork(); });
    if (device.phase != Phase::kOpen)
      Open(device, choice, lock);
    else if (device.wanted)
      ConvertAndQueue(device, lock);
    else
      Close(device, lock);
  }
}

}  // namespace

void StartSoundDevice() {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.phase != Phase::kUnstarted) return;
  device.phase = Phase::kLoading;
  // The thread lives as long as the process: it owns the device.
  std::thread(ServeDevice).detach();
}

void RestSoundDevice() {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  device.wanted = false;
  device.changed.notify_all();
}

void ReadySoundDevice() {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.wanted) return;
  device.wanted = true;
  if (device.phase == Phase::kMissing) device.phase = Phase::kClosed;
  device.changed.notify_all();
}

SoundDeviceState CurrentSoundDeviceState() {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  return device.State();
}

SoundDeviceState WaitForSoundDevice(std::chrono::milliseconds limit) {
  Device& device = TheDevice();
  std::unique_lock lock(device.mutex);
  device.changed.wait_for(lock, limit,
                          [&] { return device.State() != SoundDeviceState::kStarting; });
  return device.State();
}

void PlayOnDevice(std::shared_ptr<const std::vector<float>> frames, int channels, int rate,
                  const void* owner) {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (!frames || channels <= 0 || rate <= 0) return;
  Job job;
  job.frames = std::move(frames);
  job.channels = channels;
  job.rate = rate;
  job.owner = owner;
  if (device.State() == SoundDeviceState::kStarting && device.wanted) {
    device.next = std::move(job);
    return;
  }
  if (device.phase != Phase::kOpen) return;
  device.output->Clear();
  device.next = std::move(job);
  device.Begin();
  // The start is converted and queued here, so that it sounds at once however
  // late a busy machine wakes the device's thread (a sound in a parallel
  // build's run began up to 200 ms after its Play).
  ConvertNext(*device.next, device.start);
  QueuePiece(device, device.start);
  device.changed.notify_all();
}

void StopOnDevice(const void* owner) {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.phase == Phase::kOpen && device.owner == owner) {
    device.output->Clear();
    device.Forget();
  } else if (device.next && device.next->owner == owner) {
    device.next.reset();
  }
}

std::size_t QueuedOnDevice() {
  Device& device = TheDevice();
  std::lock_guard lock(device.mutex);
  if (device.phase != Phase::kOpen) return 0;
  return device.output->Queued() + device.unqueued;
}

}  // namespace media
