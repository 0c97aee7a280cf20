// Counts what the POSIX port code asks of the kernel per scan step and per
// silent port in the search. The syscall table is replaced by a box that
// answers on its modem lines, so the whole of TBComPort runs as in the field
// while nothing real is opened; the device map is a directory of our own.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/QuietView.h"
#include "platform/app/Clock.h"
#include "platform/serial/TBComPort.h"
#include "platform/serial/posix/Syscalls_posix.h"
#include "portlines/ComPortLines.h"
#include "tester/Scan.h"
#include "tester/Search.h"

using serial::PosixSyscalls;
using serial::SetPosixSyscalls;
using serial::TBComPort;

namespace fs = std::filesystem;

namespace {

// Tallies each kind of call made through the fake table. All() sums only the syscall kinds. dtrOn,
// dtrOff, rtsOn, rtsOff, modemGet and other split up the ioctl count, so adding them again would
// count those calls twice. settings counts tcgetattr only.
struct Counts {
  long open = 0, close = 0, flock = 0, kill = 0, ioctl = 0, settings = 0;
  long dtrOn = 0, dtrOff = 0, rtsOn = 0, rtsOff = 0, modemGet = 0, other = 0;
  long All() const { return open + close + flock + kill + ioctl + settings; }
};

// The far end of every port: the tester box on one name, nothing on the rest.
struct FakeLines {
  // An open whose path equals this string is treated as the box's port. Every other path is a port
  // with nothing on it.
  std::string boxPath;
  unsigned wires = 12;
  // The ring position from 1 to wires; wires itself is the home position. A rising DTR edge moves
  // 12 to 1 and 5 to 6.
  unsigned position = 12;
  std::optional<unsigned> probe;

  // Maps each fake descriptor to the path it was opened with, and to the output bits set on it so
  // far.
  std::map<int, std::string> openFds;
  std::map<int, int> outputs;
  int nextFd = 1000;
  Counts counts;

  bool OnBox(int fd) const {
    auto it = openFds.find(fd);
    return it != openFds.end() && it->second == boxPath;
  }
};

FakeLines* lines = nullptr;

// Never fails. It hands out descriptors from 1000 upward and never reuses one, and each new
// descriptor starts with all outputs low.
int FakeOpen(const char* path, int) {
  ++lines->counts.open;
  const int fd = lines->nextFd++;
  lines->openFds[fd] = path;
  lines->outputs[fd] = 0;
  return fd;
}

int FakeClose(int fd) {
  ++lines->counts.close;
  lines->openFds.erase(fd);
  lines->outputs.erase(fd);
  return 0;
}

// A descriptor that is not open gets EBADF. This is also the case after FakeClose.
int FakeIoctl(int fd, unsigned long request, void* arg) {
  FakeLines& l = *lines;
  ++l.counts.ioctl;
  if (!l.openFds.count(fd)) {
    errno = EBADF;
    return -1;
  }
  int& out = l.outputs[fd];
  if (request == TIOCMBIS || request == TIOCMBIC) {
    const int bits = *static_cast<int*>(arg);
    const bool set = request == TIOCMBIS;
    if (bits & TIOCM_DTR) ++(set ? l.counts.dtrOn : l.counts.dtrOff);
    if (bits & TIOCM_RTS) ++(set ? l.counts.rtsOn : l.counts.rtsOff);
    // Only a DTR change from low to high steps the box, and only on the box's port. Setting DTR
    // again while it is already high does not move the position.
    const bool rising = set && (bits & TIOCM_DTR) && !(out & TIOCM_DTR);
    out = set ? (out | bits) : (out & ~bits);
    if (rising && l.OnBox(fd)) l.position = l.position % l.wires + 1;
    return 0;
  }
  if (request == TIOCMGET) {
    ++l.counts.modemGet;
    int in = 0;
    if (l.OnBox(fd)) {
      if (l.position == l.wires) in |= TIOCM_DSR | TIOCM_CAR;
      if (l.probe && *l.probe == l.position) in |= TIOCM_CTS;
    }
    *static_cast<int*>(arg) = in | out;
    return 0;
  }
  ++l.counts.other;  // TIOCEXCL, TCFLSH
  return 0;
}

int FakeFlock(int, int) {
  ++lines->counts.flock;
  return 0;
}

int FakeKill(pid_t, int) {
  ++lines->counts.kill;
  // Every pid asked about is reported as not existing.
  errno = ESRCH;
  return -1;
}

int FakeTcgetattr(int, termios* settings) {
  ++lines->counts.settings;
  *settings = termios{};
  settings->c_cflag = CLOCAL;  // nothing to set: the count is of the lines
  return 0;
}

// Accepts any settings without counting them, so they add nothing to All().
int FakeTcsetattr(int, int, const termios*) { return 0; }

// Aggregate initialization fills PosixSyscalls in its declaration order, so these entries must
// line up with its fields.
const PosixSyscalls kFakeTable = {FakeOpen, FakeClose,     FakeIoctl,    FakeFlock,
                                  FakeKill, FakeTcgetattr, FakeTcsetattr};

class Machine {
 public:
  // Builds a private directory tree that gives each listed port a map/NAME/device entry, plus
  // empty dev and lock directories. mkdtemp replaces the XXXXXX in place through the string's
  // buffer. If it fails, the program exits.
  explicit Machine(const std::vector<std::string>& ports) {
    std::string pattern = (fs::temp_directory_path() / "wp-bench-map-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    root_ = pattern;
    for (const auto& name : ports) fs::create_directories(root_ / "map" / name / "device");
    fs::create_directories(root_ / "dev");
    fs::create_directories(root_ / "lock");
  }
  // Removes the whole tree. Errors are ignored so the destructor cannot throw.
  ~Machine() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void Configure(TBComPort& port) const {
    port.SetDeviceMapRoot((root_ / "map").string());
    port.SetDeviceDir((root_ / "dev").string());
    port.SetLockDir((root_ / "lock").string());
  }
  // boxPath is set to this so that an open of the same string is recognised as the box.
  std::string DevicePath(const std::string& name) const { return (root_ / "dev" / name).string(); }

 private:
  fs::path root_;
};

}  // namespace

int main(int argc, char** argv) {
  int turns = 10;
  // A missing or unreadable count gives at least one turn; atoi of junk is 0, which becomes 1.
  if (argc > 1) turns = std::max(1, std::atoi(argv[1]));

  FakeLines fake;
  lines = &fake;
  SetPosixSyscalls(&kFakeTable);
  bench::CountingClock clock;
  app::SetCurrentClock(&clock);
  bench::QuietView view;

  // The search over ports where nothing answers.
  constexpr int kSilentPorts = 3;
  Counts search;
  long searchSleeps = 0;
  bool foundOnSilent = false;
  {
    Machine machine({"ttyS1", "ttyS2", "ttyS3"});
    TBComPort port;
    machine.Configure(port);
    std::vector<std::string> names;
    // Counts are cleared right before FindBox, so the search figures hold only what the search
    // did.
    fake.counts = {};
    portlines::ComPortLines lines(port);
    foundOnSilent = tester::FindBox(lines, names, view);
    search = fake.counts;
    searchSleeps = clock.sleeps;
    // The per-port figures divide by kSilentPorts, so the port list must have exactly that many
    // names.
    if (names.size() != kSilentPorts) {
      std::fprintf(stderr, "the port list has %zu names, not %d\n", names.size(), kSilentPorts);
      return 1;
    }
  }

  // The scan on the box, after its own search and count.
  Counts scan;
  long homeSteps = 0, offSteps = 0, homeCalls = 0, offCalls = 0;
  long minCalls = 1 << 30, maxCalls = 0;
  long scanSleeps = 0;
  tester::TesterState state;
  {
    Machine machine({"ttyUSB0"});
    fake.boxPath = machine.DevicePath("ttyUSB0");
    fake.wires = 12;
    // Starting off home, at 5, makes the search's own count pass through home before the scan
    // begins.
    fake.position = 5;
    TBComPort port;
    machine.Configure(port);
    std::vector<std::string> names;
    portlines::ComPortLines lines(port);
    if (!tester::SearchAndCount(lines, names, state, view) || state.WireCount != fake.wires) {
      std::fprintf(stderr, "the search did not find the 12-wire box\n");
      return 1;
    }
    // The sleeps and counts from SearchAndCount are dropped, so what is measured next is the scan
    // alone.
    clock.sleeps = 0;
    fake.counts = {};
    const long steps = static_cast<long>(turns) * fake.wires;
    for (long i = 0; i < steps; ++i) {
      const long before = fake.counts.All();
      tester::ScanStep(lines, state, view);
      const long calls = fake.counts.All() - before;
      minCalls = std::min(minCalls, calls);
      maxCalls = std::max(maxCalls, calls);
      // A step is filed by where the box stands after it. If each step pulses DTR once, 10 turns
      // of 12 wires give 120 steps, with 10 at home and 110 off it.
      if (fake.position == fake.wires) {
        ++homeSteps;
        homeCalls += calls;
      } else {
        ++offSteps;
        offCalls += calls;
      }
    }
    scan = fake.counts;
    scanSleeps = clock.sleeps;
  }
  // Both seams go back to their defaults once the blocks have closed, so the Machine directories
  // are already gone by then.
  SetPosixSyscalls(nullptr);
  app::SetCurrentClock(nullptr);

  // For example, 15 DTR changes and 12 readings over 3 ports give (15 − 3 + 12 − 3) / 3 = 7 line
  // calls per port.
  const double perPort = 1.0 / kSilentPorts;
  // The lines of the probing loop: every DTR change but the one that closing
  // adds, and every reading but the one that opening takes.
  const double lineCalls =
      (search.dtrOn + search.dtrOff - kSilentPorts + search.modemGet - kSilentPorts) * perPort;
  std::printf(
      "{\"turns\": %d, \"wires\": %u,\n"
      " \"scan\": {\"steps_off_home\": %ld, \"calls_off_home\": %ld, \"steps_at_home\": %ld,"
      " \"calls_at_home\": %ld, \"min_calls\": %ld, \"max_calls\": %ld, \"sleeps\": %ld,"
      " \"dtr_on\": %ld, \"dtr_off\": %ld, \"modem_get\": %ld, \"other\": %ld},\n"
      " \"search\": {\"silent_ports\": %d, \"found\": %s, \"pulses_per_port\": %.2f,"
      " \"line_calls_per_port\": %.2f, \"syscalls_per_port\": %.2f, \"sleeps\": %ld,"
      " \"open\": %ld, \"close\": %ld, \"flock\": %ld, \"kill\": %ld, \"ioctl\": %ld}}\n",
      turns, fake.wires, offSteps, offCalls, homeSteps, homeCalls, minCalls, maxCalls, scanSleeps,
      scan.dtrOn, scan.dtrOff, scan.modemGet, scan.other, kSilentPorts,
      foundOnSilent ? "true" : "false", search.dtrOn * perPort, lineCalls, search.All() * perPort,
      searchSleeps, search.open, search.close, search.flock, search.kill, search.ioctl);
  return 0;
}
