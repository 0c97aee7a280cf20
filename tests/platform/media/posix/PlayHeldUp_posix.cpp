// Plays one sound file and stops itself (SIGSTOP) as soon as the whole sound
// has gone to the system, or 300 ms after Play if it has not by then; with
// --at-once, as soon as Play has returned. The test that started it lets it
// go on. Exits 2 when no sound device opens.
//
//   media_play_held_up FILE [--at-once]
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/media/TMediaPlayer.h"
#include "platform/media/posix/SoundDevice_posix.h"

using namespace std::chrono_literals;

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 64;
  const bool atOnce = argc == 3 && std::string(argv[2]) == "--at-once";
  media::TMediaPlayer player;
  if (media::WaitForSoundDevice(10s) != media::SoundDeviceState::kReady) return 2;
  player.FileName = argv[1];
  player.Open();
  player.Play();
  const auto until = std::chrono::steady_clock::now() + (atOnce ? 0ms : 300ms);
  while (media::QueuedOnDevice() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  std::raise(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(*player.Length()));
  player.Close();
  return 0;
}
