// wireprobe-lines as a user runs it, on a fake device map whose ports are
// pseudo-terminals (they open and lock like serial ports, but have no modem
// lines).

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

namespace fs = std::filesystem;

// The user and group id the child switches to when a case runs as nobody.
constexpr uid_t kNobody = 65534;

// status holds the exit code, or 128 plus the signal number if the child was killed, and -1 until
// a run fills it in.
struct Outcome {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs the monitor with no input; `asNobody` drops root first, as a user who
// is in no group would run it.
Outcome RunLines(const std::vector<std::string>& args, bool asNobody = false) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  // In the child, stdin comes from /dev/null so the program never waits for input, and stdout and
  // stderr both go into the pipe so their text stays in the order written.
  if (child == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    // Supplementary groups go first, then the group, then the user, because after setuid the
    // process may no longer change the other two. A failure here exits 126, apart from an exec
    // failure's 127.
    if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(126);
    // WIREPROBE_LINES is the program's path and also serves as argv[0].
    std::vector<char*> argv{const_cast<char*>(WIREPROBE_LINES)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(WIREPROBE_LINES, argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent closed its copy of the write end above, so the read sees end of file once the
  // child's copies close.
  Outcome run;
  // A hung program is killed after 60 seconds. Polling in 100 ms steps lets the deadline be
  // checked even when no output comes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char chunk[4096];
      const ssize_t n = ::read(out[0], chunk, sizeof chunk);
      // A read of 0 is end of file, and a read error also ends the loop.
      if (n <= 0) break;
      run.output.append(chunk, static_cast<std::size_t>(n));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ADD_FAILURE() << "wireprobe-lines did not end";
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // For example, a child killed by SIGKILL (signal 9) is recorded as 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// A pseudo-terminal whose slave stands in for a serial port, owned by the
// group serial ports have on Debian.
class Pty {
 public:
  // posix_openpt, grantpt and unlockpt in that order make the slave openable. O_NOCTTY keeps it
  // from becoming the test's controlling terminal, and O_CLOEXEC keeps the master out of the
  // program RunLines starts.
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    slave_ = ::ptsname(master_);
    const group* dialout = ::getgrnam("dialout");
    // The slave becomes root-owned with group dialout and mode 0660, so a run as root can open it
    // and a run as nobody in no group cannot, which the permission cases rely on.
    if (::chown(slave_.c_str(), 0, dialout ? dialout->gr_gid : 20) != 0 ||
        ::chmod(slave_.c_str(), 0660) != 0)
      throw std::runtime_error("cannot hand " + slave_ + " to dialout");
  }
  ~Pty() { ::close(master_); }
  const std::string& slave() const { return slave_; }

 private:
  int master_ = -1;
  std::string slave_;
};

class LinesCommandTest : public testing::Test {
 public:
  // mkdtemp replaces the Xs in place, hence pattern.data(), so each test gets a fresh directory of
  // its own.
  LinesCommandTest() {
    std::string pattern = (fs::path(testing::TempDir()) / "wp-lines-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    // Opened to others for reading and searching so the program, when run as nobody, can still
    // walk the map and dev entries.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    // map plays the kernel's device map, dev the device directory, lock the lock directory, and
    // drivers the targets of the driver links.
    for (const char* dir : {"map", "dev", "lock", "drivers"}) fs::create_directories(root_ / dir);
  }
  ~LinesCommandTest() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  std::string Map() const { return (root_ / "map").string(); }
  std::string Dev() const { return (root_ / "dev").string(); }
  std::string Lock() const { return (root_ / "lock").string(); }

  // A map entry as the kernel makes it for a port; /dev/<name> is `node`
  // (none when empty).
  void AddPort(const std::string& name, const std::string& node = "",
               const std::string& driver = "") {
    // A port's entry is a directory with a device subdirectory, and optionally a driver link whose
    // target directory carries the driver's name, as the listing test expects to see it.
    fs::create_directories(root_ / "map" / name / "device");
    if (!driver.empty()) {
      fs::create_directories(root_ / "drivers" / driver);
      fs::create_symlink(root_ / "drivers" / driver, root_ / "map" / name / "device" / "driver");
    }
    // dev/<name> is a symlink to the pseudo-terminal's slave, so opening it opens the pty.
    if (!node.empty()) fs::create_symlink(node, root_ / "dev" / name);
  }
  void Write(const fs::path& relative, const std::string& text) {
    // Parent directories are made first, so a path such as map/ttyS2/type can be written in one
    // call.
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative) << text;
  }
  void LockByThisProcess(const std::string& name) {
    char text[16];
    // The pid is right-aligned in ten characters and followed by a newline. It is this process's
    // own, so the holder named in the lock is alive.
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
    Write("lock/LCK.." + name, text);
  }

  // The three directory options come first on every run, followed by the case's own arguments.
  std::vector<std::string> Args(std::vector<std::string> extra) const {
    std::vector<std::string> args{"--device-map", Map(), "--device-dir", Dev(), "--lock-dir", Lock()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  fs::path root_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(LinesCommandTest, ListsThePortsInWireprobesOrderWithWhatKeepsThemFromIt) {
  Pty usb, console, acm, s2;
  AddPort("ttyUSB0", usb.slave(), "ftdi_sio");
  AddPort("ttyS0", console.slave(), "serial8250");
  Write("map/ttyS0/console", "Y\n");
  AddPort("ttyS10");
  AddPort("ttyS2", s2.slave());
  Write("map/ttyS2/type", "4\n");
  AddPort("ttyS3", s2.slave());
  Write("map/ttyS3/type", "0\n");  // an 8250 slot with no UART behind it
  fs::create_directories(root_ / "map" / "tty1");  // a virtual console: no device
  AddPort("ttyACM0", acm.slave(), "cdc_acm");
  // The lock names this test's own living process, so the program reports the port as in use by
  // it.
  LockByThisProcess("ttyACM0");

  // This run keeps root, so the only reasons shown are the console, the missing node and the lock.
  const Outcome run = RunLines(Args({}));
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> lines = Lines(run.output);

  std::vector<std::string> wireprobeOrder;
  // The program must follow EnumComPorts' order. ttyS3 (type 0) and tty1 (no device) are left out,
  // and names sort as strings, with ttyS10 before ttyS2.
  EnumComPorts(wireprobeOrder, Map());
  ASSERT_EQ(wireprobeOrder, (std::vector<std::string>{"ttyACM0", "ttyS0", "ttyS10", "ttyS2", "ttyUSB0"}));
  // One heading line comes before the ports, so port i is on output line i + 1.
  ASSERT_EQ(lines.size(), wireprobeOrder.size() + 1) << run.output;
  for (std::size_t i = 0; i < wireprobeOrder.size(); ++i)
    EXPECT_EQ(lines[i + 1].rfind("  " + wireprobeOrder[i] + " ", 0), 0u) << lines[i + 1];

  const std::string pid = std::to_string(::getpid());
  EXPECT_NE(lines[1].find("cdc_acm  (in use by process " + pid), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("serial8250  (the kernel's console"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("(no device " + Dev() + "/ttyS10)"), std::string::npos) << lines[3];
  // ttyS2 has a node but no driver, lock or console flag, so its line gives no reason in
  // parentheses.
  EXPECT_EQ(lines[4].find('('), std::string::npos) << lines[4];
  EXPECT_NE(lines[5].find("ftdi_sio"), std::string::npos) << lines[5];
  EXPECT_EQ(lines[5].find('('), std::string::npos) << lines[5];

  // Run as nobody, the same listing adds the permission reason, because the ptys belong to root
  // and dialout with mode 0660.
  const Outcome asUser = RunLines(Args({}), true);
  EXPECT_NE(asUser.output.find("ttyUSB0  ftdi_sio  (no permission: join group dialout)"),
            std::string::npos)
      << asUser.output;
}

TEST_F(LinesCommandTest, SaysWhenThereIsNoPortOrNoMap) {
  // With an empty map directory the program succeeds and says that no port was found.
  const Outcome empty = RunLines(Args({}));
  EXPECT_EQ(empty.status, 0);
  EXPECT_NE(empty.output.find("No serial port found"), std::string::npos) << empty.output;

  // A map directory that does not exist is an error, exit 1, and the message quotes
  // comport_messages::kRegistry after "wireprobe shows".
  const Outcome noMap = RunLines({"--device-map", (root_ / "nothing").string()});
  EXPECT_EQ(noMap.status, 1);
  EXPECT_NE(noMap.output.find(std::string("wireprobe shows \"") + comport_messages::kRegistry),
            std::string::npos)
      << noMap.output;
}

// Declared ahead so OpenCase can name it in the type of setUp.
class OpenFailureTest;

struct OpenCase {
  const char* name;
  std::function<void(OpenFailureTest&, const Pty&)> setUp;
  std::vector<std::string> args;  // "@" stands for the device directory
  bool asNobody;
  std::vector<std::string> said;
};

class OpenFailureTest : public LinesCommandTest, public testing::WithParamInterface<OpenCase> {
 public:
  // The holder's descriptor, kept for the length of the case.
  int held = -1;
  // Closing the descriptor also drops the flock taken by the HeldByAnotherProgram case.
  ~OpenFailureTest() override {
    if (held >= 0) ::close(held);
  }
};

std::ostream& operator<<(std::ostream& out, const OpenCase& c) { return out << c.name; }

TEST_P(OpenFailureTest, SaysInPlainWordsWhyThePortCannotBeUsed) {
  const OpenCase& c = GetParam();
  Pty pty;
  // setUp runs before the program starts, so the map entry, console flag, lock file or held
  // descriptor is already in place when the program looks.
  c.setUp(*this, pty);
  std::vector<std::string> args;
  // "@" becomes the full path of dev/ttyUSB0, so those cases name the port by path rather than by
  // name.
  for (const std::string& a : c.args) args.push_back(a == "@" ? Dev() + "/ttyUSB0" : a);

  const Outcome run = RunLines(Args(args), c.asNobody);
  // Every open failure must end with exit code 1.
  EXPECT_EQ(run.status, 1) << run.output;
  for (const std::string& text : c.said)
    EXPECT_NE(run.output.find(text), std::string::npos) << "wanted: " << text << "\n" << run.output;
}

// Missing has a map entry but no dev node. NoPermission runs as nobody against the root and
// dialout, 0660 slave. The NoModemLines cases open fine, since a pty opens like a serial port, but
// it reports no modem lines.
INSTANTIATE_TEST_SUITE_P(
    Ports, OpenFailureTest,
    testing::Values(
        OpenCase{"Missing", [](auto& t, auto&) { t.AddPort("ttyUSB0"); }, {"ttyUSB0"}, false,
                 {"ttyUSB0 cannot be opened: there is no such port"}},
        OpenCase{"KernelConsole",
                 [](auto& t, auto& pty) {
                   t.AddPort("ttyUSB0", pty.slave());
                   t.Write("map/ttyUSB0/console", "Y\n");
                 },
                 {"ttyUSB0"}, false, {"it is the kernel's console"}},
        OpenCase{"HeldByAnotherProgram",
                 [](auto& t, auto& pty) {
                   t.AddPort("ttyUSB0", pty.slave());
                   // An open descriptor with an exclusive flock, kept in t.held until the fixture
                   // ends, so the program meets a port that is already locked.
                   t.held = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
                   ASSERT_EQ(::flock(t.held, LOCK_EX), 0);
                 },
                 {"ttyUSB0"}, false, {"another program is using it. Close that program"}},
        OpenCase{"LockedByAnotherProgram",
                 [](auto& t, auto& pty) {
                   t.AddPort("ttyUSB0", pty.slave());
                   // A lock file naming the test's own pid, which is alive, so the --check run
                   // reports that pid.
                   t.LockByThisProcess("ttyUSB0");
                 },
                 {"--check", "ttyUSB0"}, false,
                 {"another program is using it: process " + std::to_string(::getpid())}},
        OpenCase{"NoPermission", [](auto& t, auto& pty) { t.AddPort("ttyUSB0", pty.slave()); },
                 {"ttyUSB0"}, true,
                 {"ttyUSB0 cannot be opened: no permission", "belongs to group dialout",
                  "You (nobody) are not in it", "sudo usermod -aG dialout nobody",
                  "log out and back in"}},
        OpenCase{"NoModemLines", [](auto& t, auto& pty) { t.AddPort("ttyUSB0", pty.slave()); },
                 {"@"}, false,
                 {"ttyUSB0 opened, but it does not report its modem lines",
                  "wireprobe cannot find the tester box on it"}},
        OpenCase{"NoModemLinesForTheCheck",
                 [](auto& t, auto& pty) { t.AddPort("ttyUSB0", pty.slave()); },
                 {"--check", "ttyUSB0"}, false, {"ttyUSB0 opened, but it does not report"}}),
    [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

TEST_F(LinesCommandTest, RefusesABadCommandLine) {
  // --check with no port, an unknown option, two ports, and an option missing its value must each
  // exit 2 with the usage text.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check"}, {"--bogus"}, {"ttyUSB0", "ttyUSB1"}, {"--device-map"}}) {
    const Outcome run = RunLines(Args(args));
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("usage: wireprobe-lines"), std::string::npos) << run.output;
  }
}

}  // namespace
