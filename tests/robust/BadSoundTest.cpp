// Sound files as operators really supply them: damaged, odd formats, links,
// special files. Each must end as the announcement says (played, the
// missing-file notice, or the error box with the decoder's own text), and
// none may hang the scan.

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/platform/media/SoundFiles.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/WorkingDir.h"

namespace {

namespace fs = std::filesystem;

std::string Wav850ms() { return WavBytes(1, 8000, 6800, 6800 * 2); }

// Root reads any file; to see the operator's "no permission" the test's
// thread gives up the capabilities that let it, until the object goes.
class WithoutReadOverride {
 public:
  WithoutReadOverride() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~WithoutReadOverride() {
    if (active_) ::syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

// Notices, while a run lasts, whether anybody opened the FIFO for reading: a
// non-blocking open for writing succeeds only when a reader is there. Opening
// it also lets such a reader go, so the run cannot hang on it.
class FifoWatch {
 public:
  explicit FifoWatch(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          opened_ = true;
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~FifoWatch() {
    stop_ = true;
    thread_.join();
  }
  bool Opened() const { return opened_; }

 private:
  std::string path_;
  std::atomic<bool> stop_{false}, opened_{false};
  std::thread thread_;
};

enum class Outcome { Played, Missing, Error };

struct BadFile {
  const char* name;
  std::function<void(const std::string& path)> make;
  Outcome outcome;
  unsigned lengthMs = 0;       // Played: the length shown and waited
  const char* errorText = "";  // Error: what the box says
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class BadSound : public WindowTest, public ::testing::WithParamInterface<BadFile> {
 protected:
  WorkingDir dir_;
};

TEST_P(BadSound, EndsAsTheAnnouncementSays) {
  const BadFile& c = GetParam();
  const std::string path = dir_.File("7.wav");
  c.make(path);
  box.SetProbe(7);
  Create();

  std::string statusDuring;
  bool noticeDuring = false;
  clock.onSleep = [&](unsigned) {
    statusDuring = form->Label2->Caption();
    noticeDuring = form->Label1->Visible();
  };
  // The first port call after the announcement: the scan went on.
  bool scanWentOn = false;
  onCall = [&] {
    if (!clock.sleeps.empty() && !state.ExitRequested) {
      scanWentOn = true;
      state.ExitRequested = true;
    }
  };
  dialogs.onError = [&] { PostCloseRequest(form); };
  {
    std::unique_ptr<FifoWatch> fifo;
    if (fs::is_fifo(path)) fifo = std::make_unique<FifoWatch>(path);
    WithoutReadOverride noRoot;
    Run();
    if (fifo) {
      EXPECT_FALSE(fifo->Opened()) << "the FIFO was opened";
    }
  }

  switch (c.outcome) {
    case Outcome::Played:
      EXPECT_TRUE(dialogs.errors.empty());
      EXPECT_EQ(clock.sleeps, std::vector<unsigned>{c.lengthMs});
      EXPECT_EQ(statusDuring, std::to_string(c.lengthMs) + "  ");
      EXPECT_TRUE(scanWentOn);
      break;
    case Outcome::Missing:
      EXPECT_TRUE(dialogs.errors.empty());
      EXPECT_EQ(clock.sleeps, std::vector<unsigned>{400});
      EXPECT_TRUE(noticeDuring);
      EXPECT_TRUE(scanWentOn);
      break;
    case Outcome::Error:
      ASSERT_EQ(dialogs.errors.size(), 1u);
      EXPECT_EQ(dialogs.errors[0].text, c.errorText);
      EXPECT_TRUE(dialogs.errors[0].windowVisible);
      EXPECT_TRUE(clock.sleeps.empty());
      break;
  }
  EXPECT_EQ(box.LineLevels(), "DTR off, RTS off");
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, BadSound,
    ::testing::Values(
        BadFile{"Empty", [](auto& p) { WriteBytes(p, ""); }, Outcome::Error, 0,
                "Format not recognised."},
        BadFile{"RandomBytes", [](auto& p) { WriteBytes(p, RandomBytes(8192, 11)); },
                Outcome::Error, 0, "Format not recognised."},
        BadFile{"TruncatedHeader", [](auto& p) { WriteBytes(p, Wav850ms().substr(0, 30)); },
                Outcome::Error, 0, "Error in WAV file. No 'data' chunk marker."},
        // A header that claims two gigabytes of data over 850 ms of it must not
        // hold the scan for the claimed 37 hours.
        BadFile{"AbsurdLengthInHeader",
                [](auto& p) { WriteBytes(p, WavBytes(1, 8000, 6800, 0x7FFFFFF0u)); },
                Outcome::Played, 850},
        BadFile{"ZeroFrames", [](auto& p) { WriteBytes(p, WavBytes(1, 8000, 0, 0)); },
                Outcome::Played, 0},
        BadFile{"Pcm8", [](auto& p) { WriteWav(p, SF_FORMAT_PCM_U8, 1, 8000, 6800); },
                Outcome::Played, 850},
        BadFile{"Pcm24", [](auto& p) { WriteWav(p, SF_FORMAT_PCM_24, 2, 8000, 6800); },
                Outcome::Played, 850},
        BadFile{"Float", [](auto& p) { WriteWav(p, SF_FORMAT_FLOAT, 1, 8000, 6800); },
                Outcome::Played, 850},
        // A format tag no decoder knows.
        BadFile{"UnsupportedCodec",
                [](auto& p) { WriteBytes(p, WavBytes(0x4A7F, 8000, 6800, 13600)); }, Outcome::Error,
                0, "Error in WAV/W64/RF64 file. Malformed 'fmt ' chunk."},
        BadFile{"SymlinkToAValidFile",
                [](auto& p) {
                  WriteBytes(p + ".real", Wav850ms());
                  fs::create_symlink(p + ".real", p);
                },
                Outcome::Played, 850},
        BadFile{"DanglingSymlink", [](auto& p) { fs::create_symlink(p + ".gone", p); },
                Outcome::Missing},
        BadFile{"Fifo", [](auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, Outcome::Missing},
        BadFile{"NoReadPermission",
                [](auto& p) {
                  WriteBytes(p, Wav850ms());
                  fs::permissions(p, fs::perms::none);
                },
                Outcome::Error, 0, "System error : Permission denied."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
