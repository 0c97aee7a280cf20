// Another program holds the tester's port: the real POSIX port, on a
// pseudo-terminal (given modem lines through the syscall seam), must be
// refused as busy, skipped by the search without a word, and left with its
// holder.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "PtyModemLines.h"
#include "platform/serial/TBComPort.h"
#include "portlines/ComPortLines.h"
#include "tests/platform/media/SoundFiles.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Pty.h"
#include "tests/support/WindowFixture.h"

using serial::EComPort;
using serial::TBComPort;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kName = "ttyWP0";

// A machine of the test's own: one port in a device map of ours, its device
// node a link to a pseudo-terminal.
class OnePortMachine {
 public:
  OnePortMachine() {
    fs::create_directories(MapRoot() + "/" + kName);
    fs::create_symlink("../../devices/wp0", MapRoot() + "/" + kName + "/device");
    fs::create_directories(DeviceDir());
    fs::create_symlink(pty_.slave(), DeviceDir() + "/" + kName);
    fs::create_directories(LockDir());
  }
  std::string MapRoot() const { return dir_.File("map"); }
  std::string DeviceDir() const { return dir_.File("dev"); }
  std::string LockDir() const { return dir_.File("lock"); }
  const std::string& Slave() const { return pty_.slave(); }
  const std::string& Dir() const { return dir_.path(); }

  void Configure(TBComPort& port) const {
    port.SetDeviceMapRoot(MapRoot());
    port.SetDeviceDir(DeviceDir());
    port.SetLockDir(LockDir());
    port.SetPort(kName);
  }

  // Whether some program holds the port's lock now.
  bool Locked() const {
    const int fd = ::open(Slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
  }

 private:
  TempDir dir_;
  Pty pty_;
};

// Whoever holds the port, for as long as the object lives.
class Holder {
 public:
  virtual ~Holder() = default;
  virtual bool StillHolds() = 0;
};

class ComponentHolder final : public Holder {
 public:
  explicit ComponentHolder(const OnePortMachine& m) {
    m.Configure(port_);
    port_.Open();
  }
  bool StillHolds() override { return port_.Connected(); }

 private:
  TBComPort port_;
};

class ProcessHolder final : public Holder {
 public:
  explicit ProcessHolder(std::vector<std::string> argv, const OnePortMachine& m)
      : process_(argv, m.Dir()) {}
  bool StillHolds() override { return process_.Running(); }

 private:
  ChildProcess process_;
};

struct HolderCase {
  const char* name;
  std::function<std::unique_ptr<Holder>(const OnePortMachine&)> start;
};

void PrintTo(const HolderCase& c, std::ostream* os) { *os << c.name; }

class PortHeldElsewhere : public WindowTest, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(PortHeldElsewhere, IsBusySkippedSilentlyAndLeftToItsHolder) {
  PtyModemLines lines;
  OnePortMachine machine;
  {
    std::unique_ptr<Holder> holder = GetParam().start(machine);
    ASSERT_TRUE(PollUntil([&] { return machine.Locked(); }, 30s)) << "the holder never got it";

    TBComPort second;
    machine.Configure(second);
    std::string refusal;
    try {
      second.Open();
    } catch (const EComPort& e) {
      refusal = e.what();
    }
    EXPECT_EQ(refusal, serial::comport_messages::kBusy);
    EXPECT_FALSE(second.Connected());

    // The whole program: its search meets only the held port.
    auto port = std::make_unique<TBComPort>();
    machine.Configure(*port);
    dialogs.answers = {MessageAnswer::Cancel};
    form =
        App().CreateForm<TForm1>(std::make_unique<portlines::ComPortLines>(std::move(port)), state);
    EXPECT_EQ(form->ComboBox1->Items, std::vector<std::string>{kName});
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(dialogs.errors.empty());
    Run();
    EXPECT_TRUE(dialogs.errors.empty());

    EXPECT_TRUE(holder->StillHolds());
    EXPECT_TRUE(machine.Locked());
  }
  // Let go, the port is ours: it was the holder that made it busy.
  ASSERT_TRUE(PollUntil([&] { return !machine.Locked(); }, 30s));
  TBComPort after;
  machine.Configure(after);
  EXPECT_NO_THROW(after.Open());
  EXPECT_TRUE(after.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Holders, PortHeldElsewhere,
    ::testing::Values(HolderCase{"SecondComponentInThisProcess",
                                 [](const OnePortMachine& m) -> std::unique_ptr<Holder> {
                                   return std::make_unique<ComponentHolder>(m);
                                 }},
                      HolderCase{"SecondInstanceOfOurPort",
                                 [](const OnePortMachine& m) -> std::unique_ptr<Holder> {
                                   return std::make_unique<ProcessHolder>(
                                       std::vector<std::string>{PORT_HOLDER, m.MapRoot(),
                                                                m.DeviceDir(), kName},
                                       m);
                                 }},
                      // util-linux flock(1): a lock and nothing else, held while cat runs.
                      HolderCase{"PlainFlock",
                                 [](const OnePortMachine& m) -> std::unique_ptr<Holder> {
                                   return std::make_unique<ProcessHolder>(
                                       std::vector<std::string>{"/usr/bin/flock", "--exclusive",
                                                                m.Slave(), "/bin/cat"},
                                       m);
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
