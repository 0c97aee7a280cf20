// Decoding, lengths and refusals, on SDL's dummy driver (a device that takes
// the sound at real-time pace and sends it nowhere).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>

#include "platform/media/AudioOutput.h"
#include "platform/media/TMediaPlayer.h"
#include "tests/platform/media/SoundFiles.h"

using namespace media;

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The 44-byte header of a 16-bit mono 8000 Hz WAV that announces 6800 frames,
// without any of them.
std::string WavHeaderOnly(const TempDir& dir) {
  // The whole file stays in dir under this name, and CutInsideTheData reads its data bytes back
  // after this returns.
  const std::string full = dir.File("full.wav");
  // 6800 frames at 8000 Hz are 850 ms, each frame two bytes of one channel.
  WriteWav(full, SF_FORMAT_PCM_16, 1, 8000, 6800, {1000});
  // Only the header is kept, so its data size still announces 6800 frames while none follow.
  return ReadBytes(full).substr(0, 44);
}

// A named way to make the file at path, with dir for any helper file, and the length Open must
// then report.
struct LengthCase {
  const char* name;
  std::function<void(const std::string& path, const TempDir& dir)> make;
  unsigned expectedMs;
};

// Lets gtest print a case by its name, since the std::function in it has no printer.
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class OpensAndMeasures : public ::testing::TestWithParam<LengthCase> {};

TEST_P(OpensAndMeasures, LengthIsWholeMillisecondsOfTheFramesPresent) {
  TempDir dir;
  const std::string path = dir.File("7.wav");
  GetParam().make(path, dir);
  TMediaPlayer player;
  player.FileName = path;
  player.Open();
  // Length is the frames present times 1000 over the rate, cut down: 6800 * 1000 / 8000 gives 850,
  // and 11025 frames at 11025 Hz give 1000.
  EXPECT_EQ(player.Length(), GetParam().expectedMs);
  player.Play();
  player.Close();
  // Closing leaves no length, even with a sound started.
  EXPECT_EQ(player.Length(), std::nullopt);
}

// Captures by value so the maker outlives this call; every such file is written with the same
// {440, 660} list.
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
                     // A header with no frames after it measures 0 ms.
                     WriteBytes(path, WavHeaderOnly(dir));
                   },
                   0},
        // Cut inside the data: the frames really there count, 2500 of the
        // 6800 the header announces.
        LengthCase{"CutInsideTheData",
                   [](const std::string& path, const TempDir& dir) {
                     // This call also writes full.wav, which the next line reads, so the two must
                     // stay in this order.
                     const std::string header = WavHeaderOnly(dir);
                     // 2 * 2500 bytes are 2500 16-bit mono frames: 2500 * 1000 / 8000 = 312.5, cut
                     // to 312.
                     WriteBytes(path,
                                header + ReadBytes(dir.File("full.wav")).substr(44, 2 * 2500));
                   },
                   312}),
    [](const auto& info) { return info.param.name; });

// A named way to make a file Open must refuse, and a matcher for the error's text: a plain string
// matches the whole text, HasSubstr only part of it.
struct RefusalCase {
  const char* name;
  std::function<void(const std::string& path, const TempDir& dir)> make;
  ::testing::Matcher<std::string> message;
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
    // Reached only if Open returned; FAIL returns from the test, so the closed-state checks below
    // are skipped then.
    FAIL() << "opened";
  } catch (const EMCIDeviceError& e) {
    const std::string message = e.what();
    EXPECT_THAT(message, GetParam().message);
    EXPECT_THAT(message, Not(::testing::IsEmpty()));
  }
  // A refused Open leaves the player closed: no length, and Play and Close still do not throw.
  EXPECT_EQ(player.Length(), std::nullopt);
  EXPECT_NO_THROW(player.Play());
  EXPECT_NO_THROW(player.Close());
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refuses,
    ::testing::Values(
        RefusalCase{"Empty", [](auto& path, auto&) { WriteBytes(path, ""); },
                    "Format not recognised."},
        RefusalCase{"RandomBytes",
                    [](auto& path, auto&) { WriteBytes(path, RandomBytes(4096, 12345)); },
                    "Format not recognised."},
        RefusalCase{"Text", [](auto& path, auto&) { WriteBytes(path, "seven\nwire seven\n"); },
                    "Format not recognised."},
        RefusalCase{
            "HeaderCutShort",
            [](auto& path, auto& dir) { WriteBytes(path, WavHeaderOnly(dir).substr(0, 30)); },
            HasSubstr("'data'")},
        RefusalCase{"Directory", [](auto& path, auto&) { std::filesystem::create_directory(path); },
                    "Format not recognised."},
        RefusalCase{"Missing", [](auto&, auto&) {}, HasSubstr("No such file")}),
    [](const auto& info) { return info.param.name; });

// Lists what each open descriptor links to under /proc/self/fd; a link that cannot be read is
// skipped.
std::vector<std::string> OpenFilesOfThisProcess() {
  std::vector<std::string> targets;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(fd.path(), ec);
    if (!ec) targets.push_back(target.string());
  }
  return targets;
}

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
  // Opened over 1.wav with no Close between; the length must be the second file's, 16000 frames at
  // 16000 Hz.
  player.Open();
  EXPECT_EQ(player.Length(), 1000u);
  // Nothing of either file is held between sounds.
  EXPECT_THAT(OpenFilesOfThisProcess(), Not(::testing::Contains(HasSubstr(dir.path()))));

  player.Play();
  player.FileName = dir.File("3.wav");
  // The refused third file must also drop the second, leaving no length.
  EXPECT_THROW(player.Open(), EMCIDeviceError);
  EXPECT_EQ(player.Length(), std::nullopt);
  EXPECT_NO_THROW(player.Close());
  // Closing twice in a row throws nothing either.
  EXPECT_NO_THROW(player.Close());
}

TEST(WorkingDevice, PlayReturnsAtOnceAndSignalsStayWithTheProgram) {
  TempDir dir;
  WriteWav(dir.File("9.wav"), SF_FORMAT_PCM_16, 1, 22050, 5 * 22050, {1000});
  TMediaPlayer player;
  // Stops the test if the output is not ready within 10 s, since the timing below needs a working
  // device.
  ASSERT_EQ(WaitForAudioOutput(std::chrono::seconds(10)), AudioOutputState::kReady);

  // SIGINT and SIGTERM must still end the program, not land in SDL's queue.
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction action {};
    // A null new action only reads the current one.
    sigaction(sig, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << strsignal(sig);
  }

  player.FileName = dir.File("9.wav");
  player.Open();
  // 5 * 22050 frames at 22050 Hz are 5000 ms.
  ASSERT_EQ(player.Length(), 5000u);
  const auto start = std::chrono::steady_clock::now();
  player.Play();
  // Catches a Play that waits for the five seconds of sound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  player.Close();
}

}  // namespace
