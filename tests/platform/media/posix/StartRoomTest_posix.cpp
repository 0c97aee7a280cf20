// The first sound after the device opens, on our own PulseAudio stream: its
// start is converted and queued into room made ahead by the device's thread,
// so that the calling thread (the window's, in the program) writes into no
// fresh memory of ours. Memory a thread writes for the first time costs a page
// fault a page, and the first announcement of a run paid about a hundred of
// them on its way from the number shown to its sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/media/TMediaPlayer.h"
#include "platform/media/posix/SoundDevice_posix.h"
#include "tests/platform/media/PulseServer.h"
#include "tests/platform/media/SoundFiles.h"
#include "tests/platform/media/posix/DeviceState_posix.h"

namespace {

// Pieces of a page or more that this thread asks of the allocator while
// counting: each one is fresh memory the first time.
constexpr std::size_t kPage = 4096;
thread_local bool counting = false;
thread_local int pagesAsked = 0;

void* Allocate(std::size_t size) noexcept {
  if (counting && size >= kPage) ++pagesAsked;
  return std::malloc(size == 0 ? 1 : size);
}

// Pieces of a page or more that `action` asks for on this thread.
template <class Action>
int PagePiecesAskedBy(Action action) {
  pagesAsked = 0;
  counting = true;
  action();
  counting = false;
  return pagesAsked;
}

}  // namespace

// Every plain form, so that what one form allocates another may free.
void* operator new(std::size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

using namespace media;

namespace {

using namespace std::chrono_literals;

struct Layout {
  const char* name;
  int channels;
  int rate;
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

class FirstSoundAfterOpening : public ::testing::TestWithParam<Layout> {};

TEST_P(FirstSoundAfterOpening, StartsInRoomMadeAhead) {
  const SharedServer& shared = ServerOfThisProcess();
  ASSERT_EQ(shared.failure, "") << "cannot start a PulseAudio server of our own";
  const Layout& l = GetParam();
  TempDir dir;
  const std::string path = dir.File(std::string(l.name) + ".wav");
  WriteWav(path, SF_FORMAT_PCM_16, l.channels, l.rate, l.rate, {440, 660});
  TMediaPlayer player;
  // Each layout on an output just opened, as after start-up or a rest.
  RestSoundDevice();
  ASSERT_EQ(DeviceComesTo(SoundDeviceState::kResting, 10s), SoundDeviceState::kResting);
  ReadySoundDevice();
  ASSERT_EQ(WaitForSoundDevice(10s), SoundDeviceState::kReady) << shared.server.Log();
  player.FileName = path;
  player.Open();
  EXPECT_EQ(PagePiecesAskedBy([&] { player.Play(); }), 0);
  // Not for want of a device: the sound is on its way to it.
  EXPECT_GT(QueuedOnDevice(), 0u);
  player.Close();
}

INSTANTIATE_TEST_SUITE_P(Layouts, FirstSoundAfterOpening,
                         ::testing::Values(Layout{"Mono8k", 1, 8000}, Layout{"Mono22k", 1, 22050},
                                           Layout{"Stereo44k", 2, 44100},
                                           Layout{"Stereo48k", 2, 48000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
