// wireprobe-lines as a user runs it, on a fake device map whose ports are
// pseudo-terminals (they open and lock like serial ports, but have no modem
// lines, so the open refuses them in the end).

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/serial/EComPort.h"
#include "platform/serial/TBComPort.h"
#include "tests/support/Pty.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Used as both the group and the user id when a run drops root.
constexpr uid_t kNobody = 65534;

// The monitor as a child process with its input on a pipe and its output,
// stdout and stderr together, collected as it comes.
class Lines {
 public:
  // `asNobody` drops root first, as a user who is in no group would run it;
  // `env` (NAME=value) is added to the test's own environment.
  explicit Lines(const std::vector<std::string>& args, bool asNobody = false,
                 const std::vector<std::string>& env = {}) {
    // The child's environment is built before the fork: the test's own entries followed by the
    // extra ones, with a terminating null.
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int in[2], out[2];
    // A failed pipe throws before anything is forked.
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    // In the child, stdin reads the input pipe, and stdout and stderr both write to the output
    // pipe, so both streams arrive in one buffer in the order they were written.
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(out[1], STDERR_FILENO);
      ::close(in[1]);
      ::close(out[0]);
      // Supplementary groups and the group are dropped before the user id, since after setuid the
      // process could no longer change them. Exit 126 marks a failed drop.
      if (asNobody &&
          (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        ::_exit(126);
      // argv[0] is the program's path, followed by the given arguments and a null.
      std::vector<char*> argv{const_cast<char*>(WIREPROBE_LINES)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execve(WIREPROBE_LINES, argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent keeps only the write end of the input and the read end of the output.
    input_ = in[1];
    output_ = out[0];
  }
  // Killing and reaping the child first means a test that stops early never leaves the monitor
  // running.
  ~Lines() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    CloseInput();
    if (output_ >= 0) ::close(output_);
  }

  void Type(const std::string& text) {
    // ASSERT fails the test when the pipe takes fewer bytes than were given.
    ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  void Signal(int sig) { ::kill(pid_, sig); }

  // Collects output until `text` has come or the output ends; false then.
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Text can arrive split over several reads, so the whole collected output is searched again
    // after each read.
    while (output.find(text) == std::string::npos) {
      if (!ReadSome(deadline)) return false;
    }
    return true;
  }

  // Closes the input, collects the rest of the output and the exit status.
  int Finish() {
    // Closing the input gives the child end of input, which ends its watch loop.
    CloseInput();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Drains the remaining output until the child closes it or the deadline passes.
    while (ReadSome(deadline)) {
    }
    int status = 0;
    // Checks for the exit every 10 ms. Past the deadline, the child is reported as a failure and
    // killed, and is still reaped.
    for (;;) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "wireprobe-lines did not end";
        ::kill(pid_, SIGKILL);
      }
      ::usleep(10000);
    }
    pid_ = -1;
    // A child ended by a signal is reported as 128 plus the signal's number, so SIGKILL (9) gives
    // 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string output;

 private:
  // Polls in 100 ms slices until data arrives, then appends one read of up to 4096 bytes. A read
  // of zero means the child closed its output: false is returned without a failure. Only reaching
  // the deadline is reported as one.
  bool ReadSome(std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{output_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(output_, chunk, sizeof chunk);
      if (n <= 0) return false;
      output.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    ADD_FAILURE() << "no more output from wireprobe-lines; so far:\n" << output;
    return false;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

struct Outcome {
  int status = -1;
  std::string output;
};

// Runs the monitor to its end with no input.
Outcome RunLines(const std::vector<std::string>& args, bool asNobody = false) {
  // With no input typed, Finish at once gives the child end of input.
  Lines lines(args, asNobody);
  Outcome outcome;
  outcome.status = lines.Finish();
  outcome.output = lines.output;
  return outcome;
}

// A pseudo-terminal whose slave stands in for a serial port, owned by the
// group serial ports have on Debian.
class PortPty : public Pty {
 public:
  // The slave goes to root and to dialout, or to group id 20 when no dialout group exists, with
  // mode 0660, so a user outside that group is refused as on a real port.
  PortPty() {
    const group* dialout = ::getgrnam("dialout");
    if (::chown(slave().c_str(), 0, dialout ? dialout->gr_gid : 20) != 0 ||
        ::chmod(slave().c_str(), 0660) != 0)
      throw std::runtime_error("cannot hand " + slave() + " to dialout");
  }
};

class LinesCommandTest : public testing::Test {
 public:
  LinesCommandTest() {
    // The temporary root is made readable and searchable by all, so runs as nobody can reach the
    // fake map, devices and locks.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    for (const char* dir : {"map", "dev", "lock", "drivers"}) fs::create_directories(root_ / dir);
  }

  std::string Map() const { return (root_ / "map").string(); }
  std::string Dev() const { return (root_ / "dev").string(); }
  std::string Lock() const { return (root_ / "lock").string(); }

  // A map entry as the kernel makes it for a port; /dev/<name> is `node`
  // (none when empty).
  void AddPort(const std::string& name, const std::string& node = "",
               const std::string& driver = "") {
    // Each port gets map/<name>/device. A driver adds device/driver as a link to a directory named
    // for it, and a node adds dev/<name> as a link to that node.
    fs::create_directories(root_ / "map" / name / "device");
    if (!driver.empty()) {
      fs::create_directories(root_ / "drivers" / driver);
      fs::create_symlink(root_ / "drivers" / driver, root_ / "map" / name / "device" / "driver");
    }
    if (!node.empty()) fs::create_symlink(node, root_ / "dev" / name);
  }
  void Write(const fs::path& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }
  // A lock naming this test process, in the usual text form or, as old
  // programs still write it, as the PID's bytes.
  void LockByThisProcess(const std::string& name, bool binary = false) {
    // The text form is the PID right-aligned in ten characters and a newline; the binary form is
    // the raw bytes of the int.
    const int pid = static_cast<int>(::getpid());
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", pid);
    Write("lock/LCK.." + name,
          binary ? std::string(reinterpret_cast<const char*>(&pid), sizeof pid) : text);
  }

  std::vector<std::string> Args(std::vector<std::string> extra) const {
    std::vector<std::string> args{"--device-map", Map(),        "--device-dir",
                                  Dev(),          "--lock-dir", Lock()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  TempDir dir_;
  // root_ is built from dir_, so dir_ has to be declared first and is constructed first.
  fs::path root_{dir_.path()};
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(LinesCommandTest, ListsThePortsInWireprobesOrderWithWhatKeepsThemFromIt) {
  // ttyS2 and ttyS3 share one pseudo-terminal, and ttyS10 gets no node at all.
  PortPty usb, console, acm, s2;
  AddPort("ttyUSB0", usb.slave(), "ftdi_sio");
  AddPort("ttyS0", console.slave(), "serial8250");
  Write("map/ttyS0/console", "Y\n");
  AddPort("ttyS10");
  AddPort("ttyS2", s2.slave());
  Write("map/ttyS2/type", "4\n");
  AddPort("ttyS3", s2.slave());
  Write("map/ttyS3/type", "0\n");                  // an 8250 slot with no UART behind it
  fs::create_directories(root_ / "map" / "tty1");  // a virtual console: no device
  AddPort("ttyACM0", acm.slave(), "cdc_acm");
  // The lock names this test process, so the listing must report it as the user of ttyACM0.
  LockByThisProcess("ttyACM0");
  PortPty logger;  // open in a data logger's hands, without any lock
  AddPort("ttyUSB1", logger.slave(), "pl2303");
  // Holding the slave open, with no lock, stands for the data logger.
  const int held = ::open(logger.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);

  const Outcome run = RunLines(Args({}));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> lines = SplitLines(run.output);

  std::vector<std::string> wireprobeOrder;
  // The listing must follow wireprobe's own enumeration of the same map. That is plain string
  // order, so ttyS10 comes before ttyS2. tty1, with no device, and ttyS3, typed 0, are left out.
  serial::EnumComPorts(wireprobeOrder, Map());
  ASSERT_EQ(wireprobeOrder, (std::vector<std::string>{"ttyACM0", "ttyS0", "ttyS10", "ttyS2",
                                                      "ttyUSB0", "ttyUSB1"}));
  // A heading comes first, then one line per port, each starting with two spaces, the name and a
  // space.
  ASSERT_EQ(lines.size(), wireprobeOrder.size() + 1) << run.output;
  for (std::size_t i = 0; i < wireprobeOrder.size(); ++i)
    EXPECT_EQ(lines[i + 1].rfind("  " + wireprobeOrder[i] + " ", 0), 0u) << lines[i + 1];

  const std::string pid = std::to_string(::getpid());
  // The ports are shown, in turn, as locked, as the console, without a node, with no remark, with
  // its driver and no remark, and as held open by this process.
  EXPECT_NE(lines[1].find("cdc_acm  (in use by process " + pid), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("serial8250  (the kernel's console"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("(no device " + Dev() + "/ttyS10)"), std::string::npos) << lines[3];
  EXPECT_EQ(lines[4].find('('), std::string::npos) << lines[4];
  EXPECT_NE(lines[5].find("ftdi_sio"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[5].find('('), std::string::npos) << lines[5];
  EXPECT_NE(lines[6].find("pl2303  (in use by process " + pid), std::string::npos) << lines[6];
  ::close(held);

  // Run as nobody, the dialout-owned node cannot be opened, and the listing says which group to
  // join.
  const Outcome asUser = RunLines(Args({}), true);
  EXPECT_NE(asUser.output.find("ttyUSB0  ftdi_sio  (no permission: join group dialout)"),
            std::string::npos)
      << asUser.output;
}

// An empty map is not an error. A map directory that does not exist ends with status 1 and quotes
// the message wireprobe shows for it.
TEST_F(LinesCommandTest, SaysWhenThereIsNoPortOrNoMap) {
  const Outcome empty = RunLines(Args({}));
  EXPECT_EQ(empty.status, 0);
  EXPECT_NE(empty.output.find("No serial port found"), std::string::npos) << empty.output;

  const Outcome noMap = RunLines({"--device-map", (root_ / "nothing").string()});
  EXPECT_EQ(noMap.status, 1);
  EXPECT_NE(
      noMap.output.find(std::string("wireprobe shows \"") + serial::comport_messages::kRegistry),
      std::string::npos)
      << noMap.output;
}

// A port with modem lines: the tester box of tests/support/PreloadedBox.cpp
// on a pseudo-terminal, as on a bench with the box's cable in the adapter.
// The monitor reads it through the port component and the program's own
// adapter, as wireprobe does.
TEST_F(LinesCommandTest, WatchesTheBoxOnARealPortAsTheTesterReadsIt) {
#ifndef WIREPROBE_BOX_PRELOAD
  GTEST_SKIP() << "the preloaded box cannot go into a program built with the sanitizers";
#else
  PortPty pty;
  AddPort("ttyUSB0", pty.slave());
  // The box is set to 12 wires, with the selector at 11 and the probe on 12, so one pulse lands on
  // home where the probe is.
  const std::string control = (root_ / "box-control").string();
  std::ofstream(control) << "wires 12\nstart 11\nprobe 12\n";
  // LD_PRELOAD loads the box into the monitor; the other variables give it the terminal, the
  // control file and a path for its report.
  Lines lines(Args({"ttyUSB0"}), false,
              {"LD_PRELOAD=" WIREPROBE_BOX_PRELOAD, "WIREPROBE_BOX_TTY=" + pty.slave(),
               "WIREPROBE_BOX_CONTROL=" + control,
               "WIREPROBE_BOX_REPORT=" + (root_ / "box-report").string()});
  // The first status line must show both outputs and every input off.
  ASSERT_TRUE(lines.WaitFor("DTR off RTS off | CTS off DSR off DCD off RING off\n"))
      << lines.output;
  lines.Type("p\n");  // the selector steps onto wire 12, home, where the probe is
  EXPECT_TRUE(lines.WaitFor(
      "DTR on  RTS off | CTS on  DSR on  DCD on  RING off | home marker, probe contact\n"))
      << lines.output;
  lines.Type("q\n");
  // After q the monitor ends with status 0 and says the port was closed with both outputs off.
  EXPECT_EQ(lines.Finish(), 0) << lines.output;
  EXPECT_NE(lines.output.find("ttyUSB0 closed with DTR and RTS off."), std::string::npos)
      << lines.output;
#endif
}

// Declared ahead so that OpenCase's setUp can take the fixture.
class OpenFailureTest;

struct OpenCase {
  const char* name;
  std::function<void(OpenFailureTest&, const PortPty&)> setUp;
  std::vector<std::string> args;  // "@" stands for the port's path in the device directory
  bool asNobody;
  // Fragments that must all appear in the output.
  std::vector<std::string> said;
};

class OpenFailureTest : public LinesCommandTest, public testing::WithParamInterface<OpenCase> {
 public:
  // The holder's descriptor, kept for the length of the case.
  int held = -1;
  // Closing the descriptor here releases any flock taken on it, after the run.
  ~OpenFailureTest() override {
    if (held >= 0) ::close(held);
  }
};

std::ostream& operator<<(std::ostream& out, const OpenCase& c) { return out << c.name; }

TEST_P(OpenFailureTest, SaysInPlainWordsWhyThePortCannotBeUsed) {
  const OpenCase& c = GetParam();
  PortPty pty;
  c.setUp(*this, pty);
  std::vector<std::string> args;
  // The substituted path is a full path rather than a bare name, so the NoModemLines case opens
  // the node directly.
  for (const std::string& a : c.args) args.push_back(a == "@" ? Dev() + "/ttyUSB0" : a);

  // Every refused open must end with status 1.
  const Outcome run = RunLines(Args(args), c.asNobody);
  EXPECT_EQ(run.status, 1) << run.output;
  for (const std::string& text : c.said)
    EXPECT_NE(run.output.find(text), std::string::npos) << "wanted: " << text << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Ports, OpenFailureTest,
    testing::Values(
        OpenCase{"Missing",
                 [](auto& t, auto&) { t.AddPort("ttyUSB0"); },
                 {"ttyUSB0"},
                 false,
                 {"ttyUSB0 cannot be opened: there is no such port"}},
        OpenCase{"KernelConsole",
                 [](auto& t, auto& pty) {
                   // A console flag of Y marks the port as the kernel's console.
                   t.AddPort("ttyUSB0", pty.slave());
                   t.Write("map/ttyUSB0/console", "Y\n");
                 },
                 {"ttyUSB0"},
                 false,
                 {"it is the kernel's console"}},
        OpenCase{"HeldByAnotherProgram",
                 [](auto& t, auto& pty) {
                   t.AddPort("ttyUSB0", pty.slave());
                   // The descriptor is kept in the fixture, so the exclusive flock lasts through
                   // the run and the monitor can name this test's PID.
                   t.held = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
                   ASSERT_EQ(::flock(t.held, LOCK_EX), 0);
                 },
                 {"ttyUSB0"},
                 false,
                 {"another program is using it: process " + std::to_string(::getpid()),
                  "Close that program"}},
        OpenCase{"OpenInAnotherProgramWithoutALock",
                 [](auto& t, auto& pty) {
                   t.AddPort("ttyUSB0", pty.slave());
                   // This time only an open descriptor, with no flock and no lock file; the check
                   // must still find this process.
                   t.held = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
                 },
                 {"--check", "ttyUSB0"},
                 false,
                 {"another program is using it: process " + std::to_string(::getpid())}},
        OpenCase{"LockedByAnotherProgram",
                 [](auto& t, auto& pty) {
                   t.AddPort("ttyUSB0", pty.slave());
                   // The lock file in text form names this test process.
                   t.LockByThisProcess("ttyUSB0");
                 },
                 {"--check", "ttyUSB0"},
                 false,
                 {"another program is using it: process " + std::to_string(::getpid())}},
        OpenCase{"LockedInTheOldBinaryForm",
                 [](auto& t, auto& pty) {
                   t.AddPort("ttyUSB0", pty.slave());
                   // The binary lock form must also be read back as this test's PID.
                   t.LockByThisProcess("ttyUSB0", true);
                 },
                 {"--check", "ttyUSB0"},
                 false,
                 {"another program is using it: process " + std::to_string(::getpid())}},
        OpenCase{"NoPermission",
                 [](auto& t, auto& pty) { t.AddPort("ttyUSB0", pty.slave()); },
                 {"ttyUSB0"},
                 true,
                 {"ttyUSB0 cannot be opened: no permission", "belongs to group dialout",
                  "You (nobody) are not in it", "sudo usermod -aG dialout nobody",
                  "log out and back in"}},
        OpenCase{"NoModemLines",
                 [](auto& t, auto& pty) { t.AddPort("ttyUSB0", pty.slave()); },
                 {"@"},
                 false,
                 {"ttyUSB0 opened, but it does not report its modem lines",
                  "wireprobe cannot find the tester box on it"}},
        OpenCase{"NoModemLinesForTheCheck",
                 [](auto& t, auto& pty) { t.AddPort("ttyUSB0", pty.slave()); },
                 {"--check", "ttyUSB0"},
                 false,
                 {"ttyUSB0 opened, but it does not report"}}),
    [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST_F(LinesCommandTest, RefusesABadCommandLine) {
  // Each command line is refused with status 2 and the usage text: --check without a port, an
  // unknown option, two ports, --device-map without its value, and --simulate with a port.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--check"},
                                               {"--bogus"},
                                               {"ttyUSB0", "ttyUSB1"},
                                               {"--device-map"},
                                               {"--simulate", "ttyUSB0"}}) {
    const Outcome run = RunLines(Args(args));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("usage: wireprobe-lines"), std::string::npos) << run.output;
  }
}

// The watch loop itself, on the simulated adapter with its loopback plug.
TEST(LinesWatchTest, CommandsFromAPipeDriveTheLinesUntilQuit) {
  // --simulate watches the simulated adapter instead of a port.
  Lines lines({"--simulate"});
  ASSERT_TRUE(lines.WaitFor("Watching simulated adapter."));
  // After d and then rts on, both outputs are on, so through the loopback the status must show a
  // probe contact.
  lines.Type("d\nrts on\n");
  ASSERT_TRUE(lines.WaitFor("probe contact\n"));
  lines.Type("check\n");
  ASSERT_TRUE(lines.WaitFor("Result: "));
  // The d after q must not be acted on. The second-to-last line is the state the check gave back,
  // both outputs on, and the last is the close message.
  lines.Type("q\nd\n");
  EXPECT_EQ(lines.Finish(), 0);

  const std::vector<std::string> out = SplitLines(lines.output);
  const auto has = [&](const std::string& line) {
    return std::find(out.begin(), out.end(), line) != out.end();
  };
  EXPECT_TRUE(has("DTR off RTS off | CTS off DSR off DCD off RING off")) << lines.output;
  EXPECT_TRUE(has("DTR on  RTS off | CTS off DSR on  DCD on  RING off | home marker"));
  EXPECT_TRUE(has("Result: this adapter carries every line the tester box needs."));
  // The check gives the outputs back as they were set.
  EXPECT_EQ(out.end()[-2],
            "DTR on  RTS on  | CTS on  DSR on  DCD on  RING off | home marker, probe contact");
  EXPECT_EQ(out.back(), "simulated adapter closed with DTR and RTS off.");
}

TEST(LinesWatchTest, EndsInOrderOnASignalOrTheEndOfInput) {
  // 0 stands for no signal: that run ends by closing the input instead. Each run must close with
  // both outputs off and exit with status 0.
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, 0}) {
    SCOPED_TRACE(sig);
    Lines lines({"--simulate"});
    ASSERT_TRUE(lines.WaitFor("Watching"));
    lines.Type("d\n");
    ASSERT_TRUE(lines.WaitFor("home marker\n"));
    if (sig != 0) {
      lines.Signal(sig);
      EXPECT_TRUE(lines.WaitFor("closed with DTR and RTS off.\n"));
    }
    EXPECT_EQ(lines.Finish(), 0);
    EXPECT_NE(lines.output.find("closed with DTR and RTS off."), std::string::npos);
  }
}

TEST(LinesWatchTest, CheckAloneReportsAndEnds) {
  // --check together with --simulate runs the check once, prints its result and exits with status
  // 0.
  const Outcome run = RunLines({"--simulate", "--check"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("Result: this adapter carries every line"), std::string::npos)
      << run.output;
}

}  // namespace
