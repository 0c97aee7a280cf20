#include <algorithm>
#include <thread>
#include <vector>

#include "platform/media/posix/DeviceOutput_posix.h"

namespace media {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBytesPerMs = kDeviceRate / 1000 * kDeviceChannels * sizeof(float);
// What the server holds ahead while it plays silence: the whole wait of a new
// sound wherever the server cannot write over what it holds.
constexpr std::size_t kAheadMs = 30;
constexpr std::size_t kRequestMs = 5;
// How much of a sound is handed to the server as soon as it is queued. The
// server's own 30 ms are no margin on a busy machine: the loop's thread,
// answering each request for 10 ms more, was late by more than that under a
// parallel build, the stream ran dry and the sound broke off for tens of ms.
// A spoken number (a second or so) goes over whole; a longer sound keeps this
// much ahead of what the server plays, and stays within the server's own
// default limit of what a stream may hold (4 MB).
constexpr std::size_t kHandedMs = 4000;

// One stream on a threaded main loop of its own. The loop's lock guards the
// queue: the server's requests are answered on the loop's thread.
class PulseOutput final : public DeviceOutput {
 public:
  explicit PulseOutput(const PulseLib& pa) : pa_(pa) {}
  ~PulseOutput() override {
    if (loop_ == nullptr) return;
    pa_.MainloopLock(loop_);
    if (stream_ != nullptr) {
      pa_.StreamDisconnect(stream_);
      pa_.StreamUnref(stream_);
    }
    if (context_ != nullptr) {
      pa_.ContextDisconnect(context_);
      pa_.ContextUnref(context_);
    }
    pa_.MainloopUnlock(loop_);
    pa_.MainloopStop(loop_);
    pa_.MainloopFree(loop_);
  }
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  bool Connect(std::chrono::milliseconds limit, std::size_t room) {
    // Before the loop's thread runs, which answers the server out of them.
    queue_ = RoomFor(room);
    scratch_ = RoomFor(room);
    loop_ = pa_.MainloopNew();
    if (loop_ == nullptr) return false;
    context_ = pa_.ContextNew(pa_.MainloopApi(loop_), "wireprobe");
    if (context_ == nullptr || pa_.MainloopStart(loop_) < 0) return false;
    const Clock::time_point deadline = Clock::now() + limit;
    pa_.MainloopLock(loop_);
    // No server of our own is ever started: without one, SDL takes over.
    bool ready = pa_.ContextConnect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                 WaitFor(deadline, [&] { return ContextUp(); });
    if (ready) ready = StartStream() && WaitFor(deadline, [&] { return StreamUp(); });
    if (ready) {
      // The server's own idea of what it holds ahead, for writing over it.
      const pa_buffer_attr* attr = pa_.StreamBufferAttr(stream_);
      ahead_ = (attr != nullptr ? attr->tlength : kAheadMs * kBytesPerMs) / sizeof(float);
    }
    pa_.MainloopUnlock(loop_);
    return ready;
  }

  void Queue(const float* samples, std::size_t count) override {
    pa_.MainloopLock(loop_);
    queue_.insert(queue_.end(), samples, samples + count);
    if (restart_ && count > 0) {
      // Over what the server holds, from the sample it plays next on.
      restart_ = false;
      handed_ = 0;
      Hand(PA_SEEK_RELATIVE_ON_READ);
    } else {
      Hand(PA_SEEK_RELATIVE);
    }
    pa_.MainloopUnlock(loop_);
  }

  void Clear() override {
    pa_.MainloopLock(loop_);
    queue_.clear();
    head_ = 0;
    restart_ = true;
    // Over all the server may still hold of the sound before.
    Write(ahead_ + handed_, PA_SEEK_RELATIVE_ON_READ);
    handed_ = 0;
    pa_.MainloopUnlock(loop_);
  }

  std::size_t Queued() const override {
    pa_.MainloopLock(loop_);
    const std::size_t samples = queue_.size() - head_;
    pa_.MainloopUnlock(loop_);
    return samples * sizeof(float);
  }

 private:
  // With the loop's lock held; the loop's thread signals every change.
  template <class Done>
  bool WaitFor(Clock::time_point deadline, Done done) {
    while (!done()) {
      if (Failed() || Clock::now() >= deadline) return false;
      // A server that accepted the connection and never answers would hold
      // an unbounded wait for ever.
      pa_.MainloopUnlock(loop_);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pa_.MainloopLock(loop_);
    }
    return true;
  }

  bool ContextUp() const { return pa_.ContextState(context_) == PA_CONTEXT_READY; }
  bool StreamUp() const { return pa_.StreamState(stream_) == PA_STREAM_READY; }
  bool Failed() const {
    if (!PA_CONTEXT_IS_GOOD(pa_.ContextState(context_))) return true;
    return stream_ != nullptr && !PA_STREAM_IS_GOOD(pa_.StreamState(stream_));
  }

  bool StartStream() {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, kDeviceRate, kDeviceChannels};
    stream_ = pa_.StreamNew(context_, "wire numbers", &format, nullptr);
    if (stream_ == nullptr) return false;
    pa_.StreamOnWrite(stream_, &PulseOutput::OnRequest, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(kAheadMs * kBytesPerMs);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(kRequestMs * kBytesPerMs);
    attr.fragsize = static_cast<uint32_t>(-1);
    return pa_.StreamConnectPlayback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                     nullptr) >= 0;
  }

  // On the loop's thread: the server wants `bytes` more.
  static void OnRequest(pa_stream*, std::size_t bytes, void* self) {
    auto& output = *static_cast<PulseOutput*>(self);
    const std::size_t wanted = bytes / sizeof(float);
    // A request means the server holds less than its own 30 ms again.
    output.handed_ = std::min(output.handed_, output.ahead_);
    const std::size_t handed = output.Hand(PA_SEEK_RELATIVE);
    if (handed < wanted) output.Write(wanted - handed, PA_SEEK_RELATIVE);
  }

  // Writes what is queued, as far as the server may be handed it ahead;
  // returns the samples written.
  std::size_t Hand(pa_seek_mode_t seek) {
    // A server that cannot write over what it holds could not silence it
    // either: it is handed no more than it asks for.
    const std::size_t most = overwrites_ ? handedMost_ : 0;
    const std::size_t room = handed_ < most ? most - handed_ : 0;
    const std::size_t samples = std::min(queue_.size() - head_, room);
    return Write(samples, seek);
  }

  // Writes `samples` of the queue, silence where it runs out; returns them.
  std::size_t Write(std::size_t samples, pa_seek_mode_t seek) {
    samples -= samples % kDeviceChannels;
    if (samples == 0) return 0;
    const std::size_t sound = std::min(samples, queue_.size() - head_);
    scratch_.assign(samples, 0.0f);
    std::copy_n(queue_.begin() + static_cast<std::ptrdiff_t>(head_), sound, scratch_.begin());
    head_ += sound;
    handed_ += sound;
    if (head_ == queue_.size()) {
      queue_.clear();
      head_ = 0;
    }
    // A server that will not write over what it holds still gets the sound,
    // behind it.
    if (pa_.StreamWrite(stream_, scratch_.data(), samples * sizeof(float), nullptr, 0, seek) < 0 &&
        seek != PA_SEEK_RELATIVE) {
      overwrites_ = false;
      pa_.StreamWrite(stream_, scratch_.data(), samples * sizeof(float), nullptr, 0,
                      PA_SEEK_RELATIVE);
    }
    return samples;
  }

  const PulseLib& pa_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::vector<float> queue_;
  std::size_t head_ = 0;   // samples of the queue already written
  std::size_t ahead_ = 0;  // samples the server holds ahead
  bool restart_ = true;    // the next sound is written over what is held
  // Samples of the sound the server may still hold, and the most it is given.
  std::size_t handed_ = 0;
  bool overwrites_ = true;
  static constexpr std::size_t handedMost_ = kHandedMs * kBytesPerMs / sizeof(float);
  std::vector<float> scratch_;
};

}  // namespace

std::unique_ptr<DeviceOutput> OpenPulseOutput(const PulseLib& pa, std::chrono::milliseconds limit,
                                              std::size_t room) {
  if (!pa.Loaded()) return nullptr;
  auto output = std::make_unique<PulseOutput>(pa);
  if (!output->Connect(limit, room)) return nullptr;
  return output;
}

}  // namespace media
