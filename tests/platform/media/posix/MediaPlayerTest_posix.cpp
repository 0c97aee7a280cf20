// Decoding, lengths and refusals, on SDL's dummy driver (a device that takes
// the sound at real-time pace and sends it nowhere).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/media/TMediaPlayer.h"
#include "platform/media/posix/Conversion_posix.h"
#include "platform/media/posix/DeviceOutput_posix.h"
#include "platform/media/posix/SoundDevice_posix.h"
#include "platform/media/posix/SoundFile_posix.h"
#include "tests/platform/media/SoundFiles.h"
#include "tests/platform/media/posix/DeviceState_posix.h"

using namespace media;

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The 44-byte header of a 16-bit mono 8000 Hz WAV that announces 6800 frames,
// without any of them.
std::string WavHeaderOnly(const TempDir& dir) {
  const std::string full = dir.File("full.wav");
  WriteWav(full, SF_FORMAT_PCM_16, 1, 8000, 6800, {1000});
  return ReadBytes(full).substr(0, 44);
}

struct LengthCase {
  const char* name;
  std::function<void(const std::string& path, const TempDir& dir)> make;
  unsigned expectedMs;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class OpensAndMeasures : public ::testing::TestWithParam<LengthCase> {};

TEST_P(OpensAndMeasures, LengthIsWholeMillisecondsOfTheFramesPresent) {
  TempDir dir;
  const std::string path = dir.File("7.wav");
  GetParam().make(path, dir);
  TMediaPlayer player;
  player.FileName = path;
  player.Open();
  EXPECT_EQ(player.Length(), GetParam().expectedMs);
  player.Play();
  player.Close();
  EXPECT_EQ(player.Length(), std::nullopt);
}

auto Wav(int subtype, int channels, int rate, sf_count_t frames) {
  return [=](const std::string& path, const TempDir&) {
    WriteWav(path, subtype, channels, rate, frames, {440, 660});
  };
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpensAndMeasures,
    ::testing::Values(
        LengthCase{"Pcm16Mono8k", Wav(SF_FORMAT_PCM_16, 1, 8000, 6800), 850},
        LengthCase{"Unsigned8Stereo11k", Wav(SF_FORMAT_PCM_U8, 2, 11025, 11025), 1000},
        // 47999 / 48000 s is cut down to 999, not rounded up.
        LengthCase{"FloatStereo48kJustShort", Wav(SF_FORMAT_FLOAT, 2, 48000, 47999), 999},
        LengthCase{"Pcm24Mono44kOneFrame", Wav(SF_FORMAT_PCM_24, 1, 44100, 1), 0},
        LengthCase{"Pcm32Mono96k", Wav(SF_FORMAT_PCM_32, 1, 96000, 3 * 96000), 3000},
        LengthCase{"DoubleSixChannels", Wav(SF_FORMAT_DOUBLE, 6, 22050, 22050 / 2), 500},
        // More channels than SDL remixes: folded to one first.
        LengthCase{"Pcm16TwelveChannels", Wav(SF_FORMAT_PCM_16, 12, 16000, 4000), 250},
        LengthCase{"HeaderWithoutFrames",
                   [](const std::string& path, const TempDir& dir) {
                     WriteBytes(path, WavHeaderOnly(dir));
                   },
                   0},
        // Cut inside the data: the frames really there count, 2500 of the
        // 6800 the header announces.
        LengthCase{"CutInsideTheData",
                   [](const std::string& path, const TempDir& dir) {
                     const std::string header = WavHeaderOnly(dir);
                     WriteBytes(path,
                                header + ReadBytes(dir.File("full.wav")).substr(44, 2 * 2500));
                   },
                   312}),
    [](const auto& info) { return info.param.name; });

struct RefusalCase {
  const char* name;
  std::function<void(const std::string& path, const TempDir& dir)> make;
  ::testing::Matcher<std::string> message;
  MediaErrorKind kind;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refuses, WithTheDecodersTextAndStaysClosed) {
  TempDir dir;
  const std::string path = dir.File("3.wav");
  GetParam().make(path, dir);
  TMediaPlayer player;
  player.FileName = path;
  try {
    player.Open();
    FAIL() << "opened";
  } catch (const EMCIDeviceError& e) {
    const std::string message = e.what();
    EXPECT_THAT(message, GetParam().message);
    EXPECT_THAT(message, Not(::testing::IsEmpty()));
    EXPECT_EQ(static_cast<int>(e.Kind()), static_cast<int>(GetParam().kind));
  }
  EXPECT_EQ(player.Length(), std::nullopt);
  EXPECT_NO_THROW(player.Play());
  EXPECT_NO_THROW(player.Close());
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refuses,
    ::testing::Values(
        RefusalCase{"Empty", [](auto& path, auto&) { WriteBytes(path, ""); },
                    "Format not recognised.", MediaErrorKind::kNotASound},
        RefusalCase{"RandomBytes",
                    [](auto& path, auto&) { WriteBytes(path, RandomBytes(4096, 12345)); },
                    "Format not recognised.", MediaErrorKind::kNotASound},
        RefusalCase{"Text", [](auto& path, auto&) { WriteBytes(path, "seven\nwire seven\n"); },
                    "Format not recognised.", MediaErrorKind::kNotASound},
        RefusalCase{
            "HeaderCutShort",
            [](auto& path, auto& dir) { WriteBytes(path, WavHeaderOnly(dir).substr(0, 30)); },
            HasSubstr("'data'"), MediaErrorKind::kNotASound},
        RefusalCase{"Directory", [](auto& path, auto&) { std::filesystem::create_directory(path); },
                    "Format not recognised.", MediaErrorKind::kNotASound},
        RefusalCase{"Missing", [](auto&, auto&) {}, HasSubstr("No such file"),
                    MediaErrorKind::kUnreadable}),
    [](const auto& info) { return info.param.name; });

// Clicks of 2 ms at the start and at the end of a tenth of a second of
// silence, at the file's rate: both must come out at the device's rate, and
// nothing beyond the sound's own length.
class ToTheDeviceRate : public ::testing::TestWithParam<int> {};

TEST_P(ToTheDeviceRate, KeepsTheWholeSoundAndNothingMore) {
  const int rate = GetParam();
  const std::size_t frames = static_cast<std::size_t>(rate) / 10;
  const std::size_t click = static_cast<std::size_t>(rate) / 500;
  std::vector<float> in(frames, 0.0f);
  std::fill_n(in.begin(), click, 0.5f);
  std::fill_n(in.end() - static_cast<std::ptrdiff_t>(click), click, 0.5f);
  const std::vector<float> out = ToDeviceFormat(in.data(), frames, 1, rate);
  const auto outFrames =
      static_cast<std::size_t>(std::llround(static_cast<double>(frames) * kDeviceRate / rate));
  ASSERT_EQ(out.size(), outFrames * kDeviceChannels);
  auto loudest = [&](std::size_t from, std::size_t to) {
    float peak = 0;
    for (std::size_t i = from * kDeviceChannels; i < to * kDeviceChannels; ++i)
      peak = std::max(peak, std::abs(out[i]));
    return peak;
  };
  const std::size_t clickOut = kDeviceRate / 500;
  EXPECT_GT(loudest(0, clickOut), 0.3f) << "the first click is missing";
  EXPECT_GT(loudest(outFrames - clickOut, outFrames), 0.3f) << "the end of the sound is cut off";
  EXPECT_LT(loudest(2 * clickOut, outFrames - 2 * clickOut), 0.1f)
      << "the clicks are not where they were";
}

INSTANTIATE_TEST_SUITE_P(Rates, ToTheDeviceRate,
                         ::testing::Values(8000, 11025, 22050, 44100, 48000, 96000));

std::vector<std::string> OpenFilesOfThisProcess() {
  std::vector<std::string> targets;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(fd.path(), ec);
    if (!ec) targets.push_back(target.string());
  }
  return targets;
}

// The decoder is readied with a WAV of its own before the first file; one it
// did not read would leave its first run to the first announcement.
TEST(Decoder, TakesTheSoundItIsReadiedWith) { EXPECT_TRUE(PrepareDecoder()); }

TEST(Reopen, ClosesTheFirstFileEvenWhenTheSecondIsRefused) {
  TempDir dir;
  WriteWav(dir.File("1.wav"), SF_FORMAT_PCM_16, 1, 8000, 6800, {1000});
  WriteWav(dir.File("2.wav"), SF_FORMAT_PCM_16, 2, 16000, 16000, {1000});
  WriteBytes(dir.File("3.wav"), "not a sound");
  TMediaPlayer player;

  player.FileName = dir.File("1.wav");
  player.Open();
  player.Play();
  player.FileName = dir.File("2.wav");
  player.Open();
  EXPECT_EQ(player.Length(), 1000u);
  // Nothing of either file is held between sounds.
  EXPECT_THAT(OpenFilesOfThisProcess(), Not(::testing::Contains(HasSubstr(dir.path()))));

  player.Play();
  player.FileName = dir.File("3.wav");
  EXPECT_THROW(player.Open(), EMCIDeviceError);
  EXPECT_EQ(player.Length(), std::nullopt);
  EXPECT_NO_THROW(player.Close());
  EXPECT_NO_THROW(player.Close());
}

TEST(WorkingDevice, PlayReturnsAtOnceAndSignalsStayWithTheProgram) {
  TempDir dir;
  WriteWav(dir.File("9.wav"), SF_FORMAT_PCM_16, 1, 22050, 5 * 22050, {1000});
  TMediaPlayer player;
  ASSERT_EQ(WaitForSoundDevice(std::chrono::seconds(10)), SoundDeviceState::kReady);

  // SIGINT and SIGTERM must still end the program, not land in SDL's queue.
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction action {};
    sigaction(sig, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << strsignal(sig);
  }

  player.FileName = dir.File("9.wav");
  player.Open();
  ASSERT_EQ(player.Length(), 5000u);
  player.Play();
  // A Play that waited for the sound would find it all gone to the device.
  EXPECT_GT(QueuedOnDevice(), 0u);
  player.Close();
  EXPECT_EQ(QueuedOnDevice(), 0u);
}

// The libraries' mappings in this process.
bool SdlIsLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libSDL2") != std::string::npos) return true;
  return false;
}

// Told to rest before its first start (the window not up yet), the device's
// thread loads no sound library until the device is readied.
TEST(WorkingDevice, ToldToRestBeforeItStartsItLoadsNothingTillReadied) {
  RestSoundDevice();
  TMediaPlayer player;
  EXPECT_EQ(WaitForSoundDevice(std::chrono::seconds(10)), SoundDeviceState::kResting);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(SdlIsLoaded());
  ReadySoundDevice();
  EXPECT_EQ(WaitForSoundDevice(std::chrono::seconds(10)), SoundDeviceState::kReady);
  EXPECT_TRUE(SdlIsLoaded());
}

// Resting closes the device; a sound meanwhile is simply not heard.
TEST(WorkingDevice, RestsAndIsReadiedAgain) {
  TempDir dir;
  const std::string path = dir.File("4.wav");
  WriteWav(path, SF_FORMAT_PCM_16, 1, 8000, 800, {440});
  TMediaPlayer player;
  player.FileName = path;
  ASSERT_EQ(WaitForSoundDevice(std::chrono::seconds(10)), SoundDeviceState::kReady);
  RestSoundDevice();
  EXPECT_EQ(DeviceComesTo(SoundDeviceState::kResting, std::chrono::seconds(10)),
            SoundDeviceState::kResting);
  player.Open();
  EXPECT_EQ(player.Length(), 100u);
  EXPECT_NO_THROW(player.Play());
  player.Close();
  // Readied and let rest again at once: never opened, and resting.
  ReadySoundDevice();
  RestSoundDevice();
  EXPECT_EQ(WaitForSoundDevice(std::chrono::seconds(10)), SoundDeviceState::kResting);
  ReadySoundDevice();
  EXPECT_EQ(WaitForSoundDevice(std::chrono::seconds(10)), SoundDeviceState::kReady);
}

}  // namespace
