#include "platform/media/posix/OutputChoice_posix.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/media/posix/Conversion_posix.h"
#include "platform/media/posix/PulseLib_posix.h"
#include "platform/media/posix/SdlLib_posix.h"
#include "platform/media/posix/SoundFile_posix.h"

namespace media {

namespace {

// A server that accepts the connection and never answers is given up on
// after this; then SDL tries it in its own way.
constexpr std::chrono::milliseconds kPulseAnswerLimit{2000};

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// On a machine without a sound card libasound writes half a dozen lines to
// stderr at every attempt. Such a machine is simply silent for us, so the lines
// tell the operator nothing. SDL links libasound already; asking it here costs
// no build dependency and does nothing where it is absent.
void QuietAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(&IgnoreAlsaError);
  }
  // Left loaded: the handler is part of the library's state.
}

bool InitAudio(const SdlLib& sdl) {
  if (!sdl.Loaded()) return false;
  QuietAlsa();
  // Otherwise SDL takes over SIGINT and SIGTERM and the program's sleeps are
  // cut short instead of the program being ended.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return sdl.InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// Our own PulseAudio stream starts a sound at once; SDL's device, fed through
// its queue, some 30 ms later. Ours is taken wherever SDL would take PulseAudio
// itself: SDL is told its driver by SDL_AUDIODRIVER, and we follow it.
bool PulseWanted() {
  if (!LoadPulse().Loaded()) return false;
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver == nullptr || *driver == '\0' || std::string(driver) == "pulseaudio";
}

}  // namespace

OutputChoice::OutputChoice() {
  const SdlLib& sdl = LoadSdl();
  // Loaded and run here for the players: by the first Open it is long done.
  PrepareDecoder();
  PrepareConversion();
  // SDL's audio is started only when our own stream cannot be had.
  pulse_ = sdl.Loaded() && PulseWanted();
  sdlStarted_ = !pulse_ && InitAudio(sdl);
}

std::unique_ptr<DeviceOutput> OutputChoice::Open(std::size_t room) {
  std::unique_ptr<DeviceOutput> output;
  if (pulse_) output = OpenPulseOutput(LoadPulse(), kPulseAnswerLimit, room);
  const SdlLib& sdl = LoadSdl();
  if (!output && !sdlStarted_) sdlStarted_ = InitAudio(sdl);
  if (!output && sdlStarted_) output = OpenSdlOutput(sdl);
  // Our stream failed and SDL will not start: no way is left to try again.
  if (!output && !sdlStarted_) pulse_ = false;
  return output;
}

}  // namespace media
