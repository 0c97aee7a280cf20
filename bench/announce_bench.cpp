// How long a spoken wire number holds the window, and how soon its sound
// reaches a PulseAudio null sink.
//
//   bench_announce --mode program --sink NAME [--length-ms L] [--count N]
//     The window on the simulated box with the probe on wire 7 and 7.wav of
//     exactly L ms: the time from the number shown to the number hidden. Then
//     the window's player alone: the time from Play to the first sample at
//     the sink.
//   bench_announce --mode first|first-after-retry --sink NAME [--length-ms L]
//     The first number of a fresh run, from its showing to its sound and to
//     its hiding: right after start-up, or after the retry question has been
//     up for a while (the sound device resting) and was answered with OK.
//   bench_announce --mode bare --sink NAME [--length-ms L] [--count N] [--buffer-frames F]
//     The baseline: SDL on its own, the device opened as the player opens it
//     (or with another buffer size), the same sound queued straight onto it.
//
// Needs DISPLAY (program mode) and PULSE_SERVER pointing at servers of our own.
// Prints one JSON object.
#include <SDL2/SDL.h>
#include <sndfile.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/MonitorRecorder.h"
#include "platform/app/Dialogs.h"
#include "platform/app/TApplication.h"
#include "platform/app/qt/Native_qt.h"
#include "platform/media/TMediaPlayer.h"
#include "platform/media/posix/DeviceOutput_posix.h"
#include "platform/media/posix/SoundDevice_posix.h"
#include "sim/SimBox.h"
#include "window/Unit1.h"

using window::TForm1;

using namespace media;

namespace {

using Clock = MonitorRecorder::Clock;
using namespace std::chrono_literals;

constexpr unsigned kWire = 7;
constexpr unsigned kWires = 100;
constexpr int kFileRate = 22050;  // what spoken numbers are recorded at
constexpr double kHz = 440;
// Between sounds: enough silence for the recorder to tell them apart.
constexpr auto kGap = 300ms;

struct Options {
  std::string mode;
  std::string sink;
  int lengthMs = 600;
  int count = 10;
  int bufferFrames = 1024;  // the player's; bare mode may try others
};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "bench_announce: %s\n", why.c_str());
  std::exit(1);
}

void WriteTone(const std::string& path, int lengthMs, int rate = kFileRate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) Fail("cannot write " + path);
  const sf_count_t frames = static_cast<sf_count_t>(rate) * lengthMs / 1000;
  std::vector<float> samples(frames);
  // Full strength from the first sample on, so the onset is sharp.
  for (sf_count_t i = 0; i < frames; ++i)
    samples[i] = 0.5f * std::cos(2 * M_PI * kHz * static_cast<double>(i) / rate);
  sf_writef_float(file, samples.data(), frames);
  sf_close(file);
}

// Notes when the wire-number panel appears and goes, and ends the scan once
// enough numbers have been shown.
class PanelWatch : public QObject {
 public:
  PanelWatch(tester::TesterState& state, std::size_t hides) : state_(state), target_(hides) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      shows.push_back(Clock::now());
    } else if (event->type() == QEvent::Hide) {
      hides.push_back(Clock::now());
      if (hides.size() >= target_) state_.ExitRequested = true;
    }
    return false;
  }
  std::vector<Clock::time_point> shows, hides;

 private:
  tester::TesterState& state_;
  std::size_t target_;
};

int RunProgram(const Options& o, int argc, char** argv, MonitorRecorder& recorder) {
  StartSoundDevice();
  if (WaitForSoundDevice(10s) != SoundDeviceState::kReady) Fail("the audio device did not open");
  std::this_thread::sleep_for(1s);  // the stream's first second may come late

  std::vector<double> shownToHidden, shownToSound;
  {
    app::TApplication app(argc, argv);
    // Calls at a USB adapter's cost on a long cable: the silence between two
    // showings is long enough for the recorder to tell the sounds apart.
    sim::SimBox box(kWires);
    box.SetProbe(kWire);
    box.SetCallCost(std::chrono::microseconds(300));
    tester::TesterState state;
    TForm1* form = app.CreateForm<TForm1>(std::make_unique<sim::SimPort>(box), state);
    if (!state.SoundOn || state.WireCount != kWires) Fail("the window did not find the box");
    // The panel is up already when the first contact comes, so the first
    // showing has no start of its own: one more hide than is counted.
    PanelWatch watch(state, static_cast<std::size_t>(o.count) + 1);
    app::qt::NativeWidget(*form->Panel2)->installEventFilter(&watch);
    app.Run();
    for (std::size_t i = 1; i < watch.hides.size(); ++i) {
      Clock::time_point shown{};
      for (const auto& s : watch.shows)
        if (s > watch.hides[i - 1] && s < watch.hides[i]) shown = s;
      if (shown == Clock::time_point{}) continue;
      shownToHidden.push_back(Milliseconds(watch.hides[i] - shown));
      if (auto onset = recorder.FirstOnsetAfter(shown))
        shownToSound.push_back(Milliseconds(*onset - shown));
    }
  }

  std::this_thread::sleep_for(kGap);
  std::vector<double> playToSound;
  TMediaPlayer player;
  player.FileName = std::to_string(kWire) + ".wav";
  for (int i = 0; i < o.count; ++i) {
    player.Open();
    SleepIntoTheCycle();
    const Clock::time_point play = Clock::now();
    player.Play();
    std::this_thread::sleep_for(std::chrono::milliseconds(o.lengthMs));
    player.Close();
    std::this_thread::sleep_for(kGap);
    if (auto onset = recorder.FirstOnsetAfter(play))
      playToSound.push_back(Milliseconds(*onset - play));
  }

  // What opening costs with and without a change of rate on the way to the
  // device, taken in turns.
  const std::string deviceRateFile = "device-rate.wav";
  WriteTone(deviceRateFile, o.lengthMs, kDeviceRate);
  std::vector<double> openFileRate, openDeviceRate;
  for (int i = 0; i < o.count; ++i) {
    for (const std::string& name : {player.FileName, deviceRateFile}) {
      TMediaPlayer timed;
      timed.FileName = name;
      const Clock::time_point start = Clock::now();
      timed.Open();
      (name == deviceRateFile ? openDeviceRate : openFileRate)
          .push_back(Milliseconds(Clock::now() - start));
    }
  }

  std::printf(
      "{\"length_ms\": %d, \"shown_to_hidden_ms\": %s, \"shown_to_sound_ms\": %s,"
      " \"play_to_sound_ms\": %s, \"open_file_rate_ms\": %s, \"open_device_rate_ms\": %s}\n",
      o.lengthMs, JsonList(shownToHidden).c_str(), JsonList(shownToSound).c_str(),
      JsonList(playToSound).c_str(), JsonList(openFileRate).c_str(),
      JsonList(openDeviceRate).c_str());
  return 0;
}

// Answers the retry question as an operator would after a while, the box
// plugged in meanwhile.
class LateOk : public app::SystemDialogs {
 public:
  LateOk(sim::SimBox& box, std::chrono::milliseconds after) : box_(box), after_(after) {}
  app::MessageAnswer AskOkCancel(const std::string&, const std::string&) override {
    std::this_thread::sleep_for(after_);
    SleepIntoTheCycle();
    box_.Plug();
    return app::MessageAnswer::Ok;
  }
  void ShowError(const std::string&, const std::string& text) override { Fail("error: " + text); }

 private:
  sim::SimBox& box_;
  std::chrono::milliseconds after_;
};

// The first sound of a run: the program's own start (or its retry question
// answered with OK after the device has come to rest) and nothing before it.
int RunFirst(const Options& o, int argc, char** argv, MonitorRecorder& recorder, bool afterRetry) {
  std::vector<double> shownToHidden, shownToSound;
  {
    app::TApplication app(argc, argv);
    sim::SimBox box(kWires);
    box.SetProbe(kWire);
    box.SetCallCost(std::chrono::microseconds(300));
    LateOk operatorAnswers(box, 3s);
    if (afterRetry) {
      box.Unplug();
      app.SetDialogs(&operatorAnswers);
    }
    tester::TesterState state;
    TForm1* form = app.CreateForm<TForm1>(std::make_unique<sim::SimPort>(box), state);
    if (!state.SoundOn || state.WireCount != kWires) Fail("the window did not find the box");
    // Hidden, so that the first number's showing is an event of its own; only
    // once the window is up, as the program has it (the panel shown and
    // empty), so that the showing does not pay for the panel's first show.
    PanelWatch watch(state, 1);
    QTimer::singleShot(0, [form, &watch] {
      form->Panel2->SetVisible(false);
      app::qt::NativeWidget(*form->Panel2)->installEventFilter(&watch);
    });
    app.Run();
    if (watch.shows.empty() || watch.hides.empty()) Fail("no number was shown");
    const Clock::time_point shown = watch.shows.front();
    shownToHidden.push_back(Milliseconds(watch.hides.front() - shown));
    std::this_thread::sleep_for(1s);  // the recorder is behind by its buffer
    if (auto onset = recorder.FirstOnsetAfter(shown))
      shownToSound.push_back(Milliseconds(*onset - shown));
  }
  std::printf("{\"length_ms\": %d, \"shown_to_hidden_ms\": %s, \"shown_to_sound_ms\": %s}\n",
              o.lengthMs, JsonList(shownToHidden).c_str(), JsonList(shownToSound).c_str());
  return 0;
}

int RunBare(const Options& o, MonitorRecorder& recorder) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) Fail(std::string("SDL: ") + SDL_GetError());
  SDL_AudioSpec want{};
  want.freq = kDeviceRate;
  want.format = AUDIO_F32SYS;
  want.channels = kDeviceChannels;
  want.samples = static_cast<Uint16>(o.bufferFrames);
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (id == 0) Fail(std::string("SDL: ") + SDL_GetError());
  SDL_PauseAudioDevice(id, 0);
  std::this_thread::sleep_for(1s);

  const std::size_t frames = static_cast<std::size_t>(kDeviceRate) * o.lengthMs / 1000;
  std::vector<float> samples(frames * kDeviceChannels);
  for (std::size_t i = 0; i < frames; ++i) {
    const float x = 0.5f * static_cast<float>(std::cos(2 * M_PI * kHz * i / kDeviceRate));
    for (int c = 0; c < kDeviceChannels; ++c) samples[i * kDeviceChannels + c] = x;
  }
  std::vector<double> playToSound;
  // The first sound on a new stream can come late or not at all; the player
  // has had its device for a while by the time it is measured.
  for (int i = -1; i < o.count; ++i) {
    SleepIntoTheCycle();
    const Clock::time_point play = Clock::now();
    SDL_ClearQueuedAudio(id);
    SDL_QueueAudio(id, samples.data(), static_cast<Uint32>(samples.size() * sizeof(float)));
    std::this_thread::sleep_for(std::chrono::milliseconds(o.lengthMs));
    SDL_ClearQueuedAudio(id);
    std::this_thread::sleep_for(kGap);
    if (i < 0) continue;
    if (auto onset = recorder.FirstOnsetAfter(play))
      playToSound.push_back(Milliseconds(*onset - play));
  }
  SDL_CloseAudioDevice(id);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  std::printf("{\"length_ms\": %d, \"play_to_sound_ms\": %s}\n", o.lengthMs,
              JsonList(playToSound).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--mode")
      o.mode = argv[i + 1];
    else if (arg == "--sink")
      o.sink = argv[i + 1];
    else if (arg == "--length-ms")
      o.lengthMs = std::max(50, std::atoi(argv[i + 1]));
    else if (arg == "--count")
      o.count = std::max(1, std::atoi(argv[i + 1]));
    else if (arg == "--buffer-frames")
      o.bufferFrames = std::clamp(std::atoi(argv[i + 1]), 64, 8192);
    else
      Fail("unknown option " + arg);
  }
  if ((o.mode != "program" && o.mode != "bare" && o.mode != "first" &&
       o.mode != "first-after-retry") ||
      o.sink.empty())
    Fail(
        "usage: bench_announce --mode program|bare|first|first-after-retry --sink NAME"
        " [--length-ms L] [--count N]");

  // The sound files are looked up in the current directory.
  std::string dir = (std::filesystem::temp_directory_path() / "wp-bench-sound-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) Fail("mkdtemp failed");
  std::filesystem::current_path(dir);
  WriteTone(std::to_string(kWire) + ".wav", o.lengthMs);

  MonitorRecorder recorder;
  if (const std::string error = recorder.Start(o.sink + ".monitor"); !error.empty()) Fail(error);
  int result = 0;
  if (o.mode == "bare")
    result = RunBare(o, recorder);
  else if (o.mode == "program")
    result = RunProgram(o, argc, argv, recorder);
  else
    result = RunFirst(o, argc, argv, recorder, o.mode == "first-after-retry");
  recorder.Stop();
  std::error_code ignored;
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir, ignored);
  // The player's device outlives main on purpose; leave without tearing down
  // what its thread may still use.
  std::fflush(stdout);
  std::_Exit(result);
}
