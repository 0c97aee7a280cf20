// Real sound through a PulseAudio server of the test's own, recorded from its
// null sink's monitor and analysed sample by sample.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include "platform/media/TMediaPlayer.h"
#include "platform/media/posix/SoundDevice_posix.h"
#include "tests/platform/media/PulseServer.h"
#include "tests/platform/media/SoundFiles.h"
#include "tests/platform/media/posix/DeviceState_posix.h"
#include "tests/support/ChildProcess.h"

using namespace media;

namespace {

using namespace std::chrono_literals;

constexpr double kRate = 48000;  // what the recorder asks for

// A stretch of the recording where either channel carries sound.
struct Segment {
  std::size_t begin = 0, end = 0;  // frames
  double hz[2] = {0, 0};
  double rms[2] = {0, 0};
  double Seconds() const { return (end - begin) / kRate; }
};

// Loudness is judged over 10 ms blocks: single samples of a sine pass zero.
// On a starved machine the output can drop out for a few blocks; gaps up to
// 150 ms stay inside one segment, since what matters is where a sound starts
// and ends.
std::vector<Segment> LoudSegments(const std::vector<float>& samples, std::size_t fromFrame) {
  constexpr std::size_t kBlock = 480;
  constexpr std::size_t kMaxGapBlocks = 15;
  const std::size_t frames = samples.size() / 2;
  std::vector<bool> loud;
  for (std::size_t b = fromFrame; b + kBlock <= frames; b += kBlock) {
    double energy[2] = {0, 0};
    for (std::size_t i = b; i < b + kBlock; ++i) {
      for (int c = 0; c < 2; ++c) energy[c] += samples[2 * i + c] * samples[2 * i + c];
    }
    loud.push_back(std::max(energy[0], energy[1]) / kBlock > 0.05 * 0.05);
  }
  auto first = [&](std::size_t block) { return fromFrame + block * kBlock; };

  std::vector<Segment> segments;
  std::size_t lastLoud = 0;
  for (std::size_t k = 0; k < loud.size(); ++k) {
    if (!loud[k]) continue;
    if (segments.empty() || k - lastLoud > kMaxGapBlocks) segments.push_back({first(k), 0});
    segments.back().end = first(k + 1);
    lastLoud = k;
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  for (Segment& s : segments) {
    for (int c = 0; c < 2; ++c) {
      std::vector<double> periods, levels;
      double lastRise = -1;
      for (std::size_t k = (s.begin - fromFrame) / kBlock + 1; first(k + 1) < s.end; ++k) {
        // A block with a quiet neighbour holds the ramp in or out of a sound.
        if (!loud[k] || !loud[k - 1] || !loud[k + 1]) {
          lastRise = -1;
          continue;
        }
        double energy = 0;
        for (std::size_t i = first(k); i < first(k + 1); ++i) {
          const float x0 = samples[2 * (i - 1) + c], x1 = samples[2 * i + c];
          energy += x1 * x1;
          if (x0 < 0 && x1 >= 0) {
            const double rise = static_cast<double>(i - 1) + x0 / (x0 - x1);
            if (lastRise >= 0) periods.push_back(rise - lastRise);
            lastRise = rise;
          }
        }
        levels.push_back(std::sqrt(energy / kBlock));
      }
      // Medians: a dropout makes one long period and one weak block, no more.
      const double period = median(periods);
      s.hz[c] = period > 0 ? kRate / period : 0;
      s.rms[c] = median(levels);
    }
  }
  return segments;
}

class Playback : public ::testing::Test {
 protected:
  void SetUp() override {
    const SharedServer& shared = ServerOfThisProcess();
    ASSERT_EQ(shared.failure, "") << "cannot start a PulseAudio server of our own";
    server_ = &shared.server;
    recorder_ = std::make_unique<Recorder>(*server_, dir_.File("recording.raw"));
    ASSERT_NO_FATAL_FAILURE(Prime());
  }

  // Until the whole chain runs (the device's stream started, the recorder
  // attached) a sound can vanish or come seconds late, so a short beep is
  // played until the recording has it; the test's own record starts after it.
  void Prime() {
    WriteWav(dir_.File("beep.wav"), SF_FORMAT_PCM_16, 1, 48000, 48000 / 5, {500});
    TMediaPlayer beep;
    beep.FileName = dir_.File("beep.wav");
    beep.Open();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (LoudSegments(recorder_->Samples(), 0).empty()) {
      ASSERT_TRUE(recorder_->Running()) << ReadBytes(dir_.File("recording.raw.log"));
      ASSERT_TRUE(std::chrono::steady_clock::now() < deadline)
          << "the beep never reached the recorder\n"
          << server_->Log();
      beep.Play();
      std::this_thread::sleep_for(250ms);
    }
    beep.Close();
    mark_ = RecordedSilenceAfterSound(0.5);
  }

  // Waits until the recorder has `seconds` of silence after the last sound it
  // holds, and returns the frame where that silence ends.
  std::size_t RecordedSilenceAfterSound(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
      const std::vector<float> samples = recorder_->Samples();
      const auto segments = LoudSegments(samples, mark_);
      const std::size_t lastSound = segments.empty() ? mark_ : segments.back().end;
      const std::size_t frames = samples.size() / 2;
      if (frames >= lastSound + static_cast<std::size_t>(seconds * kRate)) return frames;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the recording did not fall silent";
        return frames;
      }
      std::this_thread::sleep_for(100ms);
    }
  }

  // The test's record: everything after the priming beep, once the recorder
  // has caught up with a second of silence after the last sound.
  std::vector<Segment> Heard() {
    RecordedSilenceAfterSound(1.0);
    return LoudSegments(recorder_->Samples(), mark_);
  }

  TempDir dir_;
  std::unique_ptr<Recorder> recorder_;
  std::size_t mark_ = 0;

  const PulseServer* server_ = nullptr;
};

struct Format {
  const char* name;
  int subtype;
  int channels;
  int rate;
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

class EveryFormat : public Playback, public ::testing::WithParamInterface<Format> {};

// Four seconds of tone, closed after half a second: the recording must show
// the tone at its own pitch on the right channels, and nothing after Close.
TEST_P(EveryFormat, SoundsAtItsPitchUntilClosed) {
  const Format& f = GetParam();
  const std::vector<double> hz =
      f.channels == 1 ? std::vector<double>{1000} : std::vector<double>{1000, 1500};
  WriteWav(dir_.File("tone.wav"), f.subtype, f.channels, f.rate, 4 * f.rate, hz);
  TMediaPlayer player;
  player.FileName = dir_.File("tone.wav");
  player.Open();
  player.Play();
  std::this_thread::sleep_for(500ms);
  player.Close();

  const std::vector<Segment> heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  const Segment& tone = heard[0];
  EXPECT_GT(tone.Seconds(), 0.25);
  EXPECT_LT(tone.Seconds(), 2.0) << "went on after Close";
  // A mono file sounds on both sides; a stereo one keeps its sides.
  for (int c = 0; c < 2; ++c) {
    const double expected = hz[std::min<std::size_t>(c, hz.size() - 1)];
    EXPECT_NEAR(tone.hz[c], expected, expected * 0.03) << "channel " << c;
    EXPECT_NEAR(tone.rms[c], 0.5 / std::sqrt(2.0), 0.1) << "channel " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Wav, EveryFormat,
                         ::testing::Values(Format{"Unsigned8Mono8k", SF_FORMAT_PCM_U8, 1, 8000},
                                           Format{"Pcm16Mono22k", SF_FORMAT_PCM_16, 1, 22050},
                                           Format{"Pcm24Stereo44k", SF_FORMAT_PCM_24, 2, 44100},
                                           Format{"Pcm32Stereo96k", SF_FORMAT_PCM_32, 2, 96000},
                                           Format{"FloatMono48k", SF_FORMAT_FLOAT, 1, 48000}),
                         [](const auto& info) { return info.param.name; });

// The first contact can come while the device is still being opened again
// (after a rest, or at start-up on a slow machine): that number starts as soon
// as the device is up instead of being lost.
TEST_F(Playback, SoundAskedForWhileTheDeviceOpensIsHeard) {
  WriteWav(dir_.File("3.wav"), SF_FORMAT_PCM_16, 1, 16000, 4 * 16000, {1000});
  TMediaPlayer player;
  player.FileName = dir_.File("3.wav");
  player.Open();
  RestSoundDevice();
  ASSERT_EQ(DeviceComesTo(SoundDeviceState::kResting, 10s), SoundDeviceState::kResting);
  ReadySoundDevice();
  ASSERT_EQ(CurrentSoundDeviceState(), SoundDeviceState::kStarting);
  player.Play();
  ASSERT_EQ(WaitForSoundDevice(10s), SoundDeviceState::kReady);
  std::this_thread::sleep_for(800ms);
  player.Close();

  const std::vector<Segment> heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].hz[0], 1000, 30);
  EXPECT_LT(heard[0].Seconds(), 2.0) << "went on after Close";
}

// A sound is written over what the server holds and then fed on its
// requests: across that seam nothing may be lost or sound twice.
TEST_F(Playback, AWholeSoundReachesTheSinkOnceAsLongAsItsFile) {
  WriteWav(dir_.File("6.wav"), SF_FORMAT_PCM_16, 1, 48000, 48000 * 3 / 10, {1000});
  TMediaPlayer player;
  player.FileName = dir_.File("6.wav");
  player.Open();
  player.Play();
  std::this_thread::sleep_for(700ms);
  player.Close();

  const std::vector<Segment> heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].Seconds(), 0.3, 0.012);
}

// The state letter of /proc/PID/stat: 'T' once the process has stopped.
char ProcessState(pid_t pid) {
  const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Once Play has handed a sound over, the program may be held up (a busy
// machine, a debugger) and the sound still plays on whole: the player here
// stops itself right after its Play, for longer than the server's own buffer
// lasts.
TEST_F(Playback, AHandedSoundPlaysOnWhileTheProgramIsHeldUp) {
  WriteWav(dir_.File("8.wav"), SF_FORMAT_PCM_16, 1, 48000, 48000, {1000});
  ChildProcess player({MEDIA_PLAY_HELD_UP, dir_.File("8.wav")}, dir_.path());
  ASSERT_TRUE(PollUntil([&] { return ProcessState(player.Pid()) == 'T'; }, 20s))
      << "exit status " << player.WaitForExit(0ms).value_or(-1) << "\n"
      << player.Stderr();
  std::this_thread::sleep_for(300ms);
  player.Signal(SIGCONT);
  ASSERT_TRUE(player.WaitForExit(20s).has_value());

  const std::vector<Segment> heard = Heard();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].Seconds(), 1.0, 0.012);
}

// Where SDL would take PulseAudio, the player speaks to the server itself:
// SDL's device would start every sound some 30 ms later.
TEST_F(Playback, PlaysThroughAStreamOfItsOwn) {
  ASSERT_EQ(WaitForSoundDevice(10s), SoundDeviceState::kReady);
  ChildProcess pactl(
      {"/usr/bin/pactl", "--server=" + server_->ServerAddress(), "list", "sink-inputs"},
      dir_.path());
  ASSERT_TRUE(pactl.WaitForExit(10s).has_value());
  const std::string listing = pactl.Stdout();
  EXPECT_NE(listing.find("wire numbers"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Simple DirectMedia Layer"), std::string::npos) << listing;
}

// The next announcement's Open silences the sound before it, and the device,
// opened once, plays the new file.
TEST_F(Playback, OpenSilencesTheOldSoundAndTheNewOnePlays) {
  WriteWav(dir_.File("1.wav"), SF_FORMAT_PCM_16, 1, 16000, 4 * 16000, {1000});
  WriteWav(dir_.File("2.wav"), SF_FORMAT_PCM_16, 1, 16000, 4 * 16000, {2000});
  TMediaPlayer player;
  player.FileName = dir_.File("1.wav");
  player.Open();
  player.Play();
  std::this_thread::sleep_for(400ms);
  player.FileName = dir_.File("2.wav");
  player.Open();
  std::this_thread::sleep_for(600ms);
  player.Play();
  std::this_thread::sleep_for(400ms);
  player.Close();

  const std::vector<Segment> heard = Heard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_NEAR(heard[0].hz[0], 1000, 30);
  EXPECT_NEAR(heard[1].hz[0], 2000, 60);
  EXPECT_GT((heard[1].begin - heard[0].end) / kRate, 0.3) << "the first sound outlived Open";
  EXPECT_LT(heard[1].Seconds(), 2.0) << "went on after Close";
}

}  // namespace
