// Plays one sound file and stops itself (SIGSTOP) as soon as the whole sound
// has gone to the system, or 300 ms after Play if it has not by then; the test
// that started it lets it go on. Exits 2 when no sound device opens.
//
//   media_play_held_up FILE
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform/media/TMediaPlayer.h"
#include "platform/media/posix/SoundDevice_posix.h"

using namespace std::chrono_literals;

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  media::TMediaPlayer player;
  if (media::WaitForSoundDevice(10s) != media::SoundDeviceState::kReady) return 2;
  player.FileName = argv[1];
  player.Open();
  player.Play();
  const auto until = std::chrono::steady_clock::now() + 300ms;
  while (media::QueuedOnDevice() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  std::raise(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(*player.Length()));
  player.Close();
  return 0;
}
