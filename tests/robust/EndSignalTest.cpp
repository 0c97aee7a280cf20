// The system ends the program (logout, Ctrl+C, the terminal gone) whatever it
// is doing: the real demo binary, on its simulated box, must close the port
// with both lines off and be gone promptly. It prints the box's last line
// levels only after its window has been taken down in order.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <filesystem>

#include "tests/platform/media/SoundFiles.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Longer than any end may take: a wait that the signal does not cut short
// shows as a test that fails instead of one that merely runs long.
constexpr unsigned kLongSoundSeconds = 120;
constexpr auto kEndLimit = 30s;
constexpr auto kReachLimit = 60s;

struct Demo {
  ChildProcess& process;
  FileReadWatch& reads;
};

// The program's own waits watch one descriptor (the signal pipe); the
// message loop's watch its wake-up descriptor and the signal pipe at least.
// Both take the number of descriptors second.
bool InPoll(const BlockedCall& call) {
#ifdef SYS_poll
  if (call.number == SYS_poll) return true;
#endif
  return call.number == SYS_ppoll;
}
bool InOwnWait(pid_t pid) {
  const auto call = MainThreadBlockedIn(pid);
  return call && InPoll(*call) && call->args[1] == 1;
}
bool InMessageLoop(pid_t pid) {
  const auto call = MainThreadBlockedIn(pid);
  return call && InPoll(*call) && call->args[1] >= 2;
}

struct Situation {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const std::string& dir)> files;
  std::function<bool(Demo&)> reached;
};

const Situation kSituations[] = {
    // No box anywhere: the question is the first thing to wait for events.
    {"RetryQuestion",
     {"--no-box"},
     [](auto&) {},
     [](Demo& d) {
       return PollUntil([&] { return InMessageLoop(d.process.Pid()); }, kReachLimit);
     }},
    // A sound of no length: the scan runs on at full speed after each reading.
    {"Scan",
     {"--probe", "7"},
     [](auto& dir) { WriteWav(dir + "/7.wav", SF_FORMAT_PCM_16, 1, 8000, 0); },
     [](Demo& d) { return d.reads.WaitForClose("7.wav", kReachLimit); }},
    {"MissingSoundNotice",
     {"--probe", "3"},
     [](auto&) {},
     [](Demo& d) { return PollUntil([&] { return InOwnWait(d.process.Pid()); }, kReachLimit); }},
    {"LongSound",
     {"--probe", "7"},
     [](auto& dir) {
       WriteWav(dir + "/7.wav", SF_FORMAT_PCM_16, 1, 8000, 8000 * kLongSoundSeconds);
     },
     [](Demo& d) {
       return d.reads.WaitForClose("7.wav", kReachLimit) &&
              PollUntil([&] { return InOwnWait(d.process.Pid()); }, kReachLimit);
     }},
    // A file the decoder refuses: the error box is up, the port still open
    // with both lines on.
    {"ErrorBox",
     {"--probe", "7"},
     [](auto& dir) { WriteBytes(dir + "/7.wav", std::string(4096, '\x5a')); },
     [](Demo& d) {
       return d.reads.WaitForClose("7.wav", kReachLimit) &&
              PollUntil([&] { return InMessageLoop(d.process.Pid()); }, kReachLimit);
     }},
};

struct EndCase {
  const Situation* situation;
  int signal;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.situation->name << " with " << sigabbrev_np(c.signal);
}

class EndSignal : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndSignal, EndsPromptlyWithTheLinesOff) {
  const Situation& s = *GetParam().situation;
  const int signal = GetParam().signal;
  TempDir dir;
  const std::string runtime = dir.File("runtime");
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  s.files(dir.path());
  FileReadWatch reads(dir.path());

  std::vector<std::string> argv{WIREPROBE_DEMO, "--call-us", "0"};
  argv.insert(argv.end(), s.args.begin(), s.args.end());
  ChildProcess demo(
      argv, dir.path(),
      {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runtime});
  Demo d{demo, reads};
  ASSERT_TRUE(s.reached(d)) << "never got there; stderr:\n" << demo.Stderr();
  ASSERT_TRUE(demo.Running());

  demo.Signal(signal);
  const std::optional<int> status = demo.WaitForExit(kEndLimit);
  ASSERT_TRUE(status) << "still running after the signal; stderr:\n" << demo.Stderr();
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "; stderr:\n"
                                  << demo.Stderr();
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(demo.Stdout(), "DTR off, RTS off\n") << demo.Stderr();
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(demo.Pid())));
}

// Started under nohup, the program must outlive its terminal: SIGHUP stays
// ignored, the scan goes on, and SIGTERM still ends it in order.
TEST(EndSignalUnderNohup, HangupIsIgnoredAndTheScanGoesOn) {
  TempDir dir;
  const std::string runtime = dir.File("runtime");
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  WriteWav(dir.File("7.wav"), SF_FORMAT_PCM_16, 1, 8000, 0);
  FileReadWatch reads(dir.path());
  ChildProcess demo(
      {"/usr/bin/nohup", WIREPROBE_DEMO, "--call-us", "0", "--probe", "7"}, dir.path(),
      {"QT_QPA_PLATFORM=offscreen", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runtime});
  ASSERT_TRUE(reads.WaitForClose("7.wav", kReachLimit)) << demo.Stderr();
  reads.Drain();
  demo.Signal(SIGHUP);
  // Ended by the hangup, it would have read the sound once more at most.
  for (int turn = 0; turn < 10; ++turn)
    ASSERT_TRUE(reads.WaitForClose("7.wav", kReachLimit)) << "turn " << turn << "\n"
                                                          << demo.Stderr();
  ASSERT_TRUE(demo.Running());
  demo.Signal(SIGTERM);
  const std::optional<int> status = demo.WaitForExit(kEndLimit);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(demo.Stdout(), "DTR off, RTS off\n");
}

std::vector<EndCase> AllCases() {
  std::vector<EndCase> cases;
  for (const Situation& s : kSituations)
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) cases.push_back({&s, signal});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Situations, EndSignal, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                           const int n = info.param.signal;
                           return std::string(info.param.situation->name) +
                                  (n == SIGTERM  ? "_SIGTERM"
                                   : n == SIGINT ? "_SIGINT"
                                                 : "_SIGHUP");
                         });

}  // namespace
