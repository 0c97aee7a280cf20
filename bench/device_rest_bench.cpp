// Two ways to let the sound device rest while nothing can be played, side by
// side on a PulseAudio null sink: closing and reopening the SDL device (what
// the player does), or keeping one PulseAudio stream and corking it.
//
//   bench_device_rest --way sdl-close|pulse-cork --sink NAME [--rounds N] [--listen 0|1]
//
// Each round: the device runs a while, rests, and "resting" is printed; the
// caller may count the process's system calls meanwhile (then with --listen 0:
// the recorder would be counted too) and answers with a line on standard
// input. Then the device is readied and, 200 ms later (the start timer's
// lead), a tone is played: with --listen 1 the time from play to its first
// sample at the sink is noted. Prints one JSON object at the end.
#include <SDL2/SDL.h>
#include <pulse/pulseaudio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/MonitorRecorder.h"

namespace {

using Clock = MonitorRecorder::Clock;
using namespace std::chrono_literals;
constexpr int kRate = 48000;
constexpr int kChannels = 2;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "bench_device_rest: %s\n", why.c_str());
  std::exit(1);
}

std::vector<float> Tone(int ms) {
  const std::size_t frames = static_cast<std::size_t>(kRate) * ms / 1000;
  std::vector<float> samples(frames * kChannels);
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < kChannels; ++c)
      samples[i * kChannels + c] = 0.5f * static_cast<float>(std::cos(2 * M_PI * 440 * i / kRate));
  return samples;
}

class Way {
 public:
  virtual ~Way() = default;
  virtual void Ready() = 0;
  virtual void Rest() = 0;
  virtual void Play(const std::vector<float>& samples) = 0;
};

class SdlClose : public Way {
 public:
  SdlClose() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) Fail(SDL_GetError());
  }
  void Ready() override {
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = 1024;
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (id_ == 0) Fail(SDL_GetError());
    SDL_PauseAudioDevice(id_, 0);
  }
  void Rest() override {
    SDL_CloseAudioDevice(id_);
    id_ = 0;
  }
  void Play(const std::vector<float>& samples) override {
    SDL_ClearQueuedAudio(id_);
    SDL_QueueAudio(id_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(float)));
  }

 private:
  SDL_AudioDeviceID id_ = 0;
};

// One stream for the whole run, fed by the server's requests: the sound while
// there is some, silence otherwise, as SDL feeds its device.
class PulseCork : public Way {
 public:
  PulseCork() {
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "wireprobe-bench");
    pa_context_set_state_callback(context_, &PulseCork::Signal, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
      Fail("cannot connect to the sound server");
    pa_threaded_mainloop_lock(loop_);
    pa_threaded_mainloop_start(loop_);
    while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) Fail("the context failed");
      pa_threaded_mainloop_wait(loop_);
    }
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, kRate, kChannels};
    stream_ = pa_stream_new(context_, "tone", &format, nullptr);
    pa_stream_set_state_callback(stream_, &PulseCork::Signal, this);
    pa_stream_set_write_callback(stream_, &PulseCork::Write, this);
    // About SDL's: 1024 frames a request, two of them in the server.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = 2 * 1024 * kChannels * sizeof(float);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = 1024 * kChannels * sizeof(float);
    attr.fragsize = static_cast<uint32_t>(-1);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr,
                                   nullptr) < 0)
      Fail("cannot connect the stream");
    while (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) Fail("the stream failed");
      pa_threaded_mainloop_wait(loop_);
    }
    pa_threaded_mainloop_unlock(loop_);
  }
  void Ready() override { Cork(0); }
  void Rest() override { Cork(1); }
  void Play(const std::vector<float>& samples) override {
    pa_threaded_mainloop_lock(loop_);
    queued_ = samples;
    done_ = 0;
    pa_threaded_mainloop_unlock(loop_);
  }

 private:
  static void Signal(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseCork*>(self)->loop_, 0);
  }
  static void Signal(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseCork*>(self)->loop_, 0);
  }
  static void Corked(pa_stream*, int, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseCork*>(self)->loop_, 0);
  }
  static void Write(pa_stream* s, size_t bytes, void* raw) {
    auto* self = static_cast<PulseCork*>(raw);
    std::vector<float> out(bytes / sizeof(float), 0.0f);
    const std::size_t left = self->queued_.size() - self->done_;
    const std::size_t n = std::min(left, out.size());
    std::memcpy(out.data(), self->queued_.data() + self->done_, n * sizeof(float));
    self->done_ += n;
    pa_stream_write(s, out.data(), out.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
  }
  void Cork(int on) {
    pa_threaded_mainloop_lock(loop_);
    pa_operation* op = pa_stream_cork(stream_, on, &PulseCork::Corked, this);
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
    pa_operation_unref(op);
    pa_threaded_mainloop_unlock(loop_);
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::vector<float> queued_;
  std::size_t done_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string way, sink;
  int rounds = 5;
  bool listen = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--way")
      way = argv[i + 1];
    else if (arg == "--sink")
      sink = argv[i + 1];
    else if (arg == "--listen")
      listen = std::string(argv[i + 1]) != "0";
    else if (arg == "--rounds")
      rounds = std::max(1, std::atoi(argv[i + 1]));
    else
      Fail("unknown option " + arg);
  }
  if ((way != "sdl-close" && way != "pulse-cork") || sink.empty())
    Fail("usage: bench_device_rest --way sdl-close|pulse-cork --sink NAME [--rounds N]");
  MonitorRecorder recorder;
  if (listen) {
    if (const std::string error = recorder.Start(sink + ".monitor"); !error.empty()) Fail(error);
  }
  std::unique_ptr<Way> device;
  if (way == "sdl-close")
    device = std::make_unique<SdlClose>();
  else
    device = std::make_unique<PulseCork>();
  const std::vector<float> tone = Tone(300);
  std::vector<double> playToSound;
  device->Ready();
  std::this_thread::sleep_for(1s);
  for (int round = 0; round < rounds; ++round) {
    device->Rest();
    std::this_thread::sleep_for(500ms);
    std::printf("resting\n");
    std::fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line)) break;
    device->Ready();
    std::this_thread::sleep_for(200ms);
    SleepIntoTheCycle();
    const Clock::time_point play = Clock::now();
    device->Play(tone);
    std::this_thread::sleep_for(300ms);
    device->Play({});
    std::this_thread::sleep_for(700ms);
    if (!listen) continue;
    if (auto onset = recorder.FirstOnsetAfter(play))
      playToSound.push_back(Milliseconds(*onset - play));
  }
  std::printf("{\"play_to_sound_ms\": %s, \"rounds\": %d}\n", JsonList(playToSound).c_str(),
              rounds);
  std::fflush(stdout);
  std::_Exit(0);
}
