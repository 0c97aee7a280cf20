/*
 * Records a PulseAudio monitor source on a thread of its own and keeps a list of sound onsets
 * dated on the steady clock. Start opens the record stream, starts Run, and waits for its latency
 * to settle. Run reads 256-frame chunks and dates each one by its arrival less the reported
 * latency. FirstOnsetAfter reads that list under the mutex, and Stop joins the thread before
 * freeing the stream Run reads from.
 */
#include "bench/MonitorRecorder.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

constexpr int kChannels = 2;
constexpr int kChunkFrames = 256;  // ~5 ms: the resolution of the onsets
// A sound begins where a loud sample follows this much silence.
constexpr long kGapFrames = MonitorRecorder::kRate / 100;
constexpr float kLoud = 0.02f;
// A young record stream reports latencies of half a second and more that are
// not yet true; onsets are only dated once it reports something believable.
constexpr pa_usec_t kSettledLatencyUs = 50000;

}  // namespace

void SleepIntoTheCycle() {
  // Seeded once; the range of 0 to 21333 µs is one 1024-frame buffer at 48 kHz (1024 / 48000 s).
  static std::mt19937 random{std::random_device{}()};
  std::this_thread::sleep_for(
      std::chrono::microseconds(std::uniform_int_distribution<int>(0, 21333)(random)));
}

std::string JsonList(const std::vector<double>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    char number[32];
    // Only values after the first get the ", " separator, so {1, 2.5} becomes "[1.000, 2.500]".
    std::snprintf(number, sizeof number, "%s%.3f", i ? ", " : "", values[i]);
    out += number;
  }
  return out + "]";
}

double Milliseconds(MonitorRecorder::Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

MonitorRecorder::~MonitorRecorder() { Stop(); }

std::string MonitorRecorder::Start(const std::string& source) {
  pa_sample_spec format{};
  format.format = PA_SAMPLE_FLOAT32LE;
  format.rate = kRate;
  format.channels = kChannels;
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  // 256 frames × 2 channels × 4 bytes = 2048 bytes a fragment, so reads come about every 5 ms.
  attr.fragsize = kChunkFrames * kChannels * sizeof(float);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  int error = 0;
  stream_ = pa_simple_new(nullptr, "wireprobe-bench", PA_STREAM_RECORD, source.c_str(), "monitor",
                          &format, nullptr, &attr, &error);
  if (stream_ == nullptr) return std::string("cannot record ") + source + ": " + pa_strerror(error);
  thread_ = std::thread([this] { Run(); });
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!flowing_ && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // On timeout Run is left running; the destructor's Stop ends it.
  if (!flowing_) return "the monitor of " + source + " gives no data with a settled latency";
  return "";
}

void MonitorRecorder::Stop() {
  // stop_ is only seen between reads, so the join can wait out one blocking read.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (stream_ != nullptr) pa_simple_free(stream_);
  stream_ = nullptr;
}

void MonitorRecorder::Run() {
  std::vector<float> chunk(kChunkFrames * kChannels);
  while (!stop_) {
    int error = 0;
    if (pa_simple_read(stream_, chunk.data(), chunk.size() * sizeof(float), &error) < 0) return;
    const Clock::time_point arrived = Clock::now();
    const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
    // Chunks before settling are dropped whole and add nothing to silentFrames_.
    if (!flowing_ && latency > kSettledLatencyUs) continue;
    flowing_ = true;
    const Clock::time_point lastFrame = arrived - std::chrono::microseconds(latency);
    for (int i = 0; i < kChunkFrames; ++i) {
      // Interleaved stereo: frame i is at 2i and 2i+1.
      const bool loud = std::fabs(chunk[2 * i]) > kLoud || std::fabs(chunk[2 * i + 1]) > kLoud;
      if (!loud) {
        ++silentFrames_;
        continue;
      }
      // silentFrames_ starts at 0 and carries across chunks, so a sound already playing at the
      // start never counts.
      if (silentFrames_ >= kGapFrames) {
        // From the chunk's last frame back: i = 0 gives 255 × 1000000 / 48000 = 5312 µs, and i =
        // 255 gives 0.
        const auto before = std::chrono::microseconds((kChunkFrames - 1 - i) * 1000000LL / kRate);
        std::lock_guard lock(mutex_);
        onsets_.push_back(lastFrame - before);
      }
      silentFrames_ = 0;
    }
  }
}

std::optional<MonitorRecorder::Clock::time_point> MonitorRecorder::FirstOnsetAfter(
    Clock::time_point from) const {
  // One chunk of slack, so an onset dated 3 ms before `from` is still returned.
  const Clock::time_point earliest = from - std::chrono::milliseconds(5);
  std::lock_guard lock(mutex_);
  for (const auto& onset : onsets_) {
    if (onset >= earliest) return onset;
  }
  return std::nullopt;
}
