#include <algorithm>
#include <thread>
#include <vector>

#include "platform/media/posix/DeviceOutput_posix.h"

namespace media {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBytesPerMs = kDeviceRate / 1000 * kDeviceChannels * sizeof(float);
// What the server holds ahead: as safe against dropouts as SDL's 1024-frame
// buffer was here (none in 25 sounds under a full build), and the whole wait
// of a new sound wherever the server cannot write over what it holds.
constexpr std::size_t kAheadMs = 30;
constexpr std::size_t kRequestMs = 5;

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

  bool Connect(std::chrono::milliseconds limit) {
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
      Write(std::min(queue_.size() - head_, ahead_), PA_SEEK_RELATIVE_ON_READ);
    }
    pa_.MainloopUnlock(loop_);
  }

  void Clear() override {
    pa_.MainloopLock(loop_);
    queue_.clear();
    head_ = 0;
    restart_ = true;
    Write(ahead_, PA_SEEK_RELATIVE_ON_READ);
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
    static_cast<PulseOutput*>(self)->Write(bytes / sizeof(float), PA_SEEK_RELATIVE);
  }

  // Writes `samples` of the queue, silence where it runs out.
  void Write(std::size_t samples, pa_seek_mode_t seek) {
    samples -= samples % kDeviceChannels;
    if (samples == 0) return;
    const std::size_t sound = std::min(samples, queue_.size() - head_);
    scratch_.assign(samples, 0.0f);
    std::copy_n(queue_.begin() + static_cast<std::ptrdiff_t>(head_), sound, scratch_.begin());
    head_ += sound;
    if (head_ == queue_.size()) {
      queue_.clear();
      head_ = 0;
    }
    // A server that will not write over what it holds still gets the sound,
    // behind it.
    if (pa_.StreamWrite(stream_, scratch_.data(), samples * sizeof(float), nullptr, 0, seek) < 0 &&
        seek != PA_SEEK_RELATIVE)
      pa_.StreamWrite(stream_, scratch_.data(), samples * sizeof(float), nullptr, 0,
                      PA_SEEK_RELATIVE);
  }

  const PulseLib& pa_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::vector<float> queue_;
  std::size_t head_ = 0;   // samples of the queue already written
  std::size_t ahead_ = 0;  // samples the server holds ahead
  bool restart_ = true;    // the next sound is written over what is held
  std::vector<float> scratch_;
};

}  // namespace

std::unique_ptr<DeviceOutput> OpenPulseOutput(const PulseLib& pa, std::chrono::milliseconds limit) {
  if (!pa.Loaded()) return nullptr;
  auto output = std::make_unique<PulseOutput>(pa);
  if (!output->Connect(limit)) return nullptr;
  return output;
}

}  // namespace media
