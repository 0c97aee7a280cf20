// A shift on the shop floor: the retry question answered a thousand times, a
// million scan steps. What the process holds must not grow with either.

#include <unistd.h>

#include <cstdio>

#include "platform/media/posix/SoundDevice_posix.h"
#include "tests/platform/media/SoundFiles.h"
#include "tests/support/ProcSelf.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/WorkingDir.h"

namespace {

using sim::Op;
using sim::PortKind;

// Caches (glyphs, the audio device) fill during the first rounds; a leak of a
// few hundred bytes a round over a thousand or more rounds is well above this.
constexpr std::size_t kResidentSlackKb = 512;

void ExpectSameHoldings(const ProcessHoldings& first, const ProcessHoldings& last) {
  EXPECT_EQ(last.descriptors, first.descriptors) << DescribeDescriptors();
  // The audio device's start-up thread may still be on its way out at the
  // first look; a thread that ends is no leak.
  EXPECT_LE(last.threads, first.threads);
  EXPECT_LE(last.residentKb, first.residentKb + kResidentSlackKb);
}

void Report(const char* what, const ProcessHoldings& first, const ProcessHoldings& last) {
  std::printf("%s: descriptors %zu -> %zu, threads %zu -> %zu, resident %zu kB -> %zu kB\n", what,
              first.descriptors, last.descriptors, first.threads, last.threads, first.residentKb,
              last.residentKb);
}

// One program on the simulated box, without the window tests' call budget.
class LongRun : public ::testing::Test, protected SimulatedProgram {
 protected:
  using SimulatedProgram::Run;  // not testing::Test's

  LongRun() : SimulatedProgram("robust_long_tests") {}
  WorkingDir dir_;
};

TEST_F(LongRun, ThousandRetriesOfTheSearchHoldNothingMore) {
  constexpr std::size_t kRetries = 1000;
  // Each search lists, skips the busy port, and steps the silent one round.
  box.SetPorts({{"ttyACM0", PortKind::Busy}, {"ttyS4", PortKind::Silent}});
  dialogs.answers.assign(kRetries, MessageAnswer::Ok);
  dialogs.answers.push_back(MessageAnswer::Cancel);
  ProcessHoldings first, last;
  std::size_t asked = 0;
  dialogs.onAsk = [&] {
    // The script's own record of the questions would grow with them.
    EXPECT_EQ(dialogs.questions.back().text, unit1::kRetryText);
    dialogs.questions.clear();
    // The device is let rest while the question is up; its thread and SDL's
    // come and go with it, so both looks are taken once it has come to rest.
    ++asked;
    if (asked == 1 || asked == kRetries + 1) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (media::CurrentSoundDeviceState() != media::SoundDeviceState::kResting &&
             media::CurrentSoundDeviceState() != media::SoundDeviceState::kUnavailable &&
             std::chrono::steady_clock::now() < until)
        usleep(1000);
      (asked == 1 ? first : last) = ReadProcessHoldings();
    }
  };
  Create();
  ASSERT_EQ(asked, kRetries + 1);
  EXPECT_EQ(box.Calls(Op::List), kRetries + 1);
  EXPECT_EQ(box.Calls(Op::Open), 2 * (kRetries + 1));
  EXPECT_TRUE(dialogs.errors.empty());
  Report("1000 retries", first, last);
  ExpectSameHoldings(first, last);
  Run();  // Cancel: the first tick ends it
}

TEST_F(LongRun, MillionScanStepsHoldNothingMore) {
  constexpr std::uint64_t kSteps = 1'000'000, kWarmSteps = 10'000;
  // A long cable with the probe on one wire: the number shows and is spoken
  // (a real sound file, decoded every time) once per turn.
  box = sim::SimBox(255);
  box.SetProbe(100);
  WriteWav(dir_.File("100.wav"), SF_FORMAT_PCM_16, 1, 8000, 80);
  ProcessHoldings first, last;
  box.OnCall = [&](Op op) {
    if (op != Op::SetDTR || box.Calls(Op::SetDTR) % 2 != 0) return;
    const std::uint64_t steps = box.Calls(Op::SetDTR) / 2;
    if (steps == kWarmSteps) first = ReadProcessHoldings();
    if (steps == kSteps) {
      last = ReadProcessHoldings();
      state.ExitRequested = true;
    }
  };
  Create();
  ASSERT_EQ(state.WireCount, 255);
  Run();
  EXPECT_TRUE(dialogs.errors.empty());
  // Once a turn of 255 steps.
  EXPECT_NEAR(static_cast<double>(clock.sleeps.size()), kSteps / 255.0, 3.0);
  for (unsigned ms : clock.sleeps) ASSERT_EQ(ms, 10u);
  EXPECT_EQ(box.LineLevels(), "DTR off, RTS off");
  Report("10^6 scan steps", first, last);
  ExpectSameHoldings(first, last);
}

}  // namespace
