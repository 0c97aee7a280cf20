// A sound server that accepts the connection and then never answers: SDL's
// start-up waits 30 s for it. The player must not, and neither must the
// program's exit (CTest's timeout for this test is shorter than the stall).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/media/TMediaPlayer.h"
#include "platform/media/posix/SoundDevice_posix.h"
#include "tests/platform/media/SoundFiles.h"

using namespace media;

namespace {

TEST(FrozenSoundServer, DoesNotHoldUpThePlayer) {
  TempDir dir;
  const std::string socketPath = dir.File("native");
  const int server = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Connections queue in the backlog and are never accepted.
  ASSERT_EQ(listen(server, 16), 0);
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
  WriteWav(dir.File("5.wav"), SF_FORMAT_PCM_16, 1, 8000, 6800, {1000});

  // Waiting for the server would outlast the test's timeout.
  {
    TMediaPlayer player;
    player.FileName = dir.File("5.wav");
    player.Open();
    EXPECT_EQ(player.Length(), 850u);
    player.Play();
    player.Close();
  }
  // Still stuck: otherwise the server was not frozen and this proved nothing.
  EXPECT_EQ(CurrentSoundDeviceState(), SoundDeviceState::kStarting);
}

}  // namespace
