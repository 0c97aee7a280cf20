// Run once per way of having no sound at all (see CMakeLists.txt): a driver
// that does not exist, and ALSA on a machine without a sound card.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "platform/media/TMediaPlayer.h"
#include "platform/media/posix/SoundDevice_posix.h"
#include "tests/platform/media/SoundFiles.h"

using namespace media;

namespace {

// Everything written to fd 2 while it lives.
class StderrCapture {
 public:
  explicit StderrCapture(std::string path) : path_(std::move(path)) {
    fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() { Release(); }
  std::string Release() {
    if (saved_ >= 0) {
      fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
    return ReadBytes(path_);
  }

 private:
  std::string path_;
  int saved_ = -1;
};

TEST(NoAudioDevice, PlayerWorksSilentlyAndQuietly) {
  TempDir dir;
  WriteWav(dir.File("3.wav"), SF_FORMAT_PCM_16, 1, 8000, 6800, {1000});

  StderrCapture capture(dir.File("stderr"));
  TMediaPlayer player;
  const SoundDeviceState state = WaitForSoundDevice(std::chrono::seconds(10));
  const std::string written = capture.Release();
  ASSERT_EQ(state, SoundDeviceState::kUnavailable);
  // A machine without sound is normal here, not worth a word on the console.
  EXPECT_EQ(written, "");

  player.FileName = dir.File("3.wav");
  EXPECT_NO_THROW(player.Open());
  EXPECT_EQ(player.Length(), 850u);
  // A Play that hung is caught by the test's timeout.
  EXPECT_NO_THROW(player.Play());
  EXPECT_NO_THROW(player.Close());
}

}  // namespace
