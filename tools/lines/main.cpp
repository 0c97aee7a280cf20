// wireprobe-lines: the serial ports as wireprobe sees them, one port's modem
// lines live, and the adapter check with a loopback plug.

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/serial/TBComPort.h"
#include "portlines/ComPortLines.h"
#include "tools/lines/AdapterCheck.h"
#include "tools/lines/LineMonitor.h"
#include "tools/lines/LoopbackPort.h"
#include "tools/lines/PortDiagnosis.h"

namespace {

// Printed on -h or --help, and on stderr after every bad command line.
const char* const kUsage =
    "usage: wireprobe-lines               list the serial ports in the order wireprobe tries them\n"
    "       wireprobe-lines PORT          watch CTS, DSR, DCD and RING; switch DTR and RTS\n"
    "       wireprobe-lines --check PORT  check the adapter with a loopback plug in it\n"
    "                                     (DTR joined to DSR and DCD, RTS joined to CTS)\n"
    "       wireprobe-lines --simulate [--check]\n"
    "                                     the same on a simulated adapter with that plug\n"
    "options: --device-map DIR  the device map instead of /sys/class/tty\n"
    "         --device-dir DIR  the device nodes instead of /dev\n"
    "         --lock-dir DIR    the UUCP lock files instead of /var/lock\n";

// Exit status when a port cannot be listed, opened or read, or the adapter check does not pass.
constexpr int kPortProblem = 1;
// Exit status when the command line is rejected, before any port is touched.
constexpr int kBadUsage = 2;

// Set only by RequestStop and read by the loop in Watch; a volatile sig_atomic_t is what a handler
// may safely write.
volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

// No SA_RESTART: a signal has to cut poll() short so that the port is closed
// with its lines cleared instead of the process dying with them as they are.
// A signal ignored from the start (nohup) stays ignored, as it was asked.
void CatchStopSignals() {
  // Value-initialised so that sa_flags is zero.
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction before {};
    // Reads the present disposition without changing it.
    if (::sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

// Single keys without Enter while the monitor runs on a terminal.
class RawKeys {
 public:
  // Does nothing when stdin is not a terminal or its settings cannot be read; Active() then stays
  // false and Watch reads whole lines instead.
  RawKeys() {
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    // With ICANON and ECHO off, keys reach read() one by one and are not printed back.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // VMIN 1 with VTIME 0: read() returns as soon as a single byte is there.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  // Puts the saved settings back however the scope ends, exceptions included, so the shell never
  // stays in raw mode.
  ~RawKeys() {
    if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  bool Active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

struct Options {
  std::string port;
  bool check = false;
  bool simulate = false;
  std::optional<std::string> deviceMap, deviceDir, lockDir;
};

// Options may come in any order; the first bare word is the port. For example "--device-dir
// /tmp/dev ttyS0" gives deviceDir /tmp/dev and port ttyS0, and a second bare word is refused.
Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Consumes the next argument by advancing i, so the value is not parsed again as an option.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " wants a value");
      return argv[++i];
    };
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      std::exit(0);
    } else if (arg == "--check") {
      o.check = true;
    } else if (arg == "--simulate") {
      o.simulate = true;
    } else if (arg == "--device-map") {
      o.deviceMap = value();
    } else if (arg == "--device-dir") {
      o.deviceDir = value();
    } else if (arg == "--lock-dir") {
      o.lockDir = value();
    } else if (!arg.empty() && arg[0] == '-') {
      throw std::invalid_argument("unknown option '" + arg + "'");
    } else if (o.port.empty()) {
      o.port = arg;
    } else {
      throw std::invalid_argument("one port at a time, not '" + o.port + "' and '" + arg + "'");
    }
  }
  // The simulated adapter has no name to open, so a port here would go unused.
  if (o.simulate && !o.port.empty())
    throw std::invalid_argument("--simulate takes no port, not '" + o.port + "'");
  // Plain --check without a port would otherwise fall through to listing the ports.
  if (o.check && o.port.empty() && !o.simulate) throw std::invalid_argument("--check wants a port");
  return o;
}

// Accepts /dev/ttyUSB0 as well as ttyUSB0.
std::string PortName(const std::string& given, const std::string& deviceDir) {
  // Strips the prefix only at the start. With deviceDir /dev, "/dev/ttyUSB0" becomes "ttyUSB0",
  // while "ttyUSB0" and "/tmp/ttyUSB0" pass through unchanged.
  const std::string prefix = deviceDir + "/";
  return given.rfind(prefix, 0) == 0 ? given.substr(prefix.size()) : given;
}

// An empty list is no failure and returns 0; only an unreadable device map returns kPortProblem.
int List(serial::TBComPort& port) {
  std::vector<lines::PortEntry> entries;
  try {
    entries = lines::ListPorts(port);
  } catch (const serial::EComPort& e) {
    std::cerr << "Cannot read the list of serial ports in " << port.DeviceMapRoot()
              << "; wireprobe shows \"" << e.what() << "\" then.\n";
    return kPortProblem;
  }
  if (entries.empty()) {
    std::cout << "No serial port found. A USB adapter shows up as ttyUSB0 or ttyACM0 when it is\n"
                 "plugged in; if none does, the kernel's messages (sudo dmesg) tell why.\n";
    return 0;
  }
  // Pads names to the longest: with ttyS0 and ttyUSB0 the width is 7, so ttyS0 gets two spaces and
  // the drivers line up.
  std::size_t width = 0;
  for (const auto& e : entries) width = std::max(width, e.name.size());
  std::cout << "Serial ports, in the order wireprobe tries them:\n";
  for (const auto& e : entries) {
    std::string line = "  " + e.name + std::string(width - e.name.size(), ' ');
    if (!e.driver.empty()) line += "  " + e.driver;
    if (!e.note.empty()) line += "  (" + e.note + ")";
    std::cout << line << "\n";
  }
  return 0;
}

// The name is set before Open() because ExplainOpenFailure explains the error for the port's
// current name.
bool OpenPort(serial::TBComPort& port, const std::string& name) {
  port.SetPort(name);
  try {
    port.Open();
    return true;
  } catch (const serial::EComPort& e) {
    std::cerr << lines::ExplainOpenFailure(port, e) << "\n";
    return false;
  }
}

// False when clearing the lines failed; the port is released all the same.
bool ClosePort(tester::ControlLinePort& port) {
  // Close failing still counts as closed; the result only says whether the lines were cleared.
  try {
    port.Close();
    return true;
  } catch (const serial::EComPort&) {
    return false;
  }
}

// Wraps the port's own message in the wording wireprobe itself uses for a port without modem
// lines.
void NoLines(const std::string& name, const serial::EComPort& e) {
  std::cerr << lines::ExplainMissingLines(serial::comport_messages::NoModemLines(name) + " (\"" +
                                          e.what() + "\")")
            << "\n";
}

// The port is closed before the report is printed, on success and failure alike. Exit 0 comes only
// when the report says the box is ready.
int Check(tester::ControlLinePort& port, const std::string& name) {
  lines::AdapterReport report;
  try {
    report = lines::CheckAdapter(port);
  } catch (const serial::EComPort& e) {
    NoLines(name, e);
    ClosePort(port);
    return kPortProblem;
  }
  ClosePort(port);
  for (const std::string& line : lines::DescribeReport(report)) std::cout << line << "\n";
  return report.BoxReady() ? 0 : kPortProblem;
}

int Watch(tester::ControlLinePort& port, const std::string& name) {
  const bool onTerminal = ::isatty(STDOUT_FILENO) != 0;
  lines::LineMonitor monitor(port, std::cout, onTerminal);
  try {
    monitor.Start();
  } catch (const serial::EComPort& e) {
    NoLines(name, e);
    ClosePort(port);
    return kPortProblem;
  }
  std::cout << "Watching " << name << ". " << lines::kKeys << std::endl;
  monitor.Show();

  RawKeys keys;
  std::string pending;
  int status = 0;
  try {
    while (!stopRequested) {
      pollfd in{STDIN_FILENO, POLLIN, 0};
      // The 50 ms timeout keeps monitor.Poll() running while no key comes; a signal makes poll
      // return -1, and the loop then sees stopRequested.
      const int ready = ::poll(&in, 1, 50);
      if (ready > 0) {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) break;  // the input ended: nobody is left to give commands
        pending.append(chunk, static_cast<std::size_t>(n));
        bool quit = false;
        if (keys.Active()) {
          // In raw mode each byte is one command; once one asks to quit, the rest of the chunk is
          // dropped.
          for (char c : pending)
            if (!quit && monitor.Command(std::string(1, c)) == lines::LineMonitor::Outcome::kQuit)
              quit = true;
          pending.clear();
        } else {
          // Without raw mode a command is a whole line; a partial line waits in pending. From
          // "d\nr", "d" runs and "r" stays for the next read.
          for (std::size_t eol; !quit && (eol = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            quit = monitor.Command(line) == lines::LineMonitor::Outcome::kQuit;
          }
        }
        if (quit) break;
      }
      monitor.Poll();
    }
  } catch (const serial::EComPort& e) {
    // Ends the monitor's live line first so the error starts on its own line.
    monitor.EndLine();
    std::cerr << name << " stopped answering (\"" << e.what()
              << "\"): was the adapter pulled out?\n";
    status = kPortProblem;
  }
  monitor.EndLine();
  // Claims the lines are off only when Close succeeded and no earlier error occurred.
  if (ClosePort(port) && status == 0)
    std::cout << name << " closed with DTR and RTS off." << std::endl;
  return status;
}

}  // namespace

// Arguments are parsed before the handlers are set, so usage errors exit with the default signal
// handling still in place.
int main(int argc, char** argv) {
  Options options;
  try {
    options = Parse(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::cerr << "wireprobe-lines: " << e.what() << "\n" << kUsage;
    return kBadUsage;
  }
  // Installed before any port is opened, so a stop signal always leaves through the closing path.
  CatchStopSignals();
  if (options.simulate) {
    // The simulated path never builds a TBComPort, so the directory options have no effect on it.
    sim::SimBox box;
    lines::LoopbackPort loopback(box);
    loopback.Open();
    const std::string name = "simulated adapter";
    return options.check ? Check(loopback, name) : Watch(loopback, name);
  }

  serial::TBComPort port;
  if (options.deviceMap) port.SetDeviceMapRoot(*options.deviceMap);
  if (options.deviceDir) port.SetDeviceDir(*options.deviceDir);
  if (options.lockDir) port.SetLockDir(*options.lockDir);

  if (options.port.empty()) return List(port);
  // Uses DeviceDir() after the overrides, so a --device-dir prefix is the one stripped.
  if (!OpenPort(port, PortName(options.port, port.DeviceDir()))) return kPortProblem;
  portlines::ComPortLines lines(port);
  // The name shown is the port's own after SetPort, not the argument as typed.
  return options.check ? Check(lines, port.Port()) : Watch(lines, port.Port());
}
