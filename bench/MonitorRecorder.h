#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

// Listens to a PulseAudio sink's monitor and notes, on the steady clock, when
// each sound begins there. A chunk's time is its arrival less the latency the
// server reports for it, so the onsets are the sink's, not our reader's.
class MonitorRecorder {
 public:
  using Clock = std::chrono::steady_clock;

  MonitorRecorder() = default;
  ~MonitorRecorder();
  MonitorRecorder(const MonitorRecorder&) = delete;
  MonitorRecorder& operator=(const MonitorRecorder&) = delete;

  // Empty when recording; otherwise why not. Returns once data flows.
  std::string Start(const std::string& source);
  void Stop();

  // The first onset at or after `from` (less a little measuring slack).
  std::optional<Clock::time_point> FirstOnsetAfter(Clock::time_point from) const;

  static constexpr int kRate = 48000;

 private:
  void Run();

  pa_simple* stream_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> flowing_{false};
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> onsets_;
  long silentFrames_ = 0;
};

double Milliseconds(MonitorRecorder::Clock::duration d);

// Milliseconds as a JSON list, to three places.
std::string JsonList(const std::vector<double>& values);

// A device takes a buffer every 21 ms or so; a sound queued just after one
// waits almost a whole buffer longer than one queued just before. Timed loops
// land at the same point of that cycle every time, so a bench sleeps a random
// part of a cycle before each sound it times, for the program and its
// baseline alike.
void SleepIntoTheCycle();
