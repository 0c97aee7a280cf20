// The tester box on a pseudo-terminal, for the real programs in tests.
// Preloaded (LD_PRELOAD) into a program, it answers the modem-line ioctls
// (TIOCMGET, TIOCMSET, TIOCMBIS, TIOCMBIC) on the descriptors of one chosen
// pty as a port with the box on it would; every other call goes to the C
// library. A pty has no modem lines of its own and this kernel can make no
// tty that has, so the box has to stand here, between the program and the
// system.
//
// The descriptor is matched by its device number, not by a path: Wine's
// serial code gets the port's descriptor from the wineserver, and the Linux
// program opens the port under a name of its own mount namespace.
//
//   WIREPROBE_BOX_TTY      the pty the box hangs on
//   WIREPROBE_BOX_CONTROL  commands, one a line, read on at each call on the
//                          box's port, so a test drives the box by appending:
//                            wires N          a fresh box of N wires (first)
//                            start N          the selector stands on N
//                            probe N | none   the probe touches wire N
//                            miss | double    the next pulse is lost / steps twice
//                            unplug           the adapter is pulled out now
//                            unplug-after K   ... right after the K-th call from now
//                            cost-us N        each call takes N microseconds
//   WIREPROBE_BOX_REPORT   what the box saw, one line each, appended as it
//                          happens: every change of DTR and RTS, every step of
//                          the selector, the commands taken, the levels at
//                          each close of its port and at the program's end
//
// The box is the simulated one of sim/, so the tests of the real programs and
// the rest of the tests agree on what a box does.
//
// What the kernel would do beyond the box is not modelled: opening a real
// port raises DTR and RTS, and with HUPCL the last close drops them. The
// levels reported at a close are therefore the program's own doing.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/serial/EComPort.h"
#include "sim/SimBox.h"

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);
using CloseFn = int (*)(int);

IoctlFn RealIoctl() {
  static const auto fn = reinterpret_cast<IoctlFn>(::dlsym(RTLD_NEXT, "ioctl"));
  return fn;
}

CloseFn RealClose() {
  static const auto fn = reinterpret_cast<CloseFn>(::dlsym(RTLD_NEXT, "close"));
  return fn;
}

bool IsModemLineCall(unsigned long request) {
  return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

std::optional<unsigned> Number(const std::string& text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return std::nullopt;
  return static_cast<unsigned>(value);
}

class Box {
 public:
  // Read without the lock, so that the calls of every other descriptor cost
  // nothing but these loads.
  static inline std::atomic<bool> used{false};
  static inline std::atomic<bool> unplugged{false};

  Box() {
    const char* tty = std::getenv("WIREPROBE_BOX_TTY");
    struct stat st;
    if (tty == nullptr || ::stat(tty, &st) != 0 || !S_ISCHR(st.st_mode)) return;
    device_ = st.st_rdev;
    active_ = true;
    if (const char* path = std::getenv("WIREPROBE_BOX_CONTROL")) control_path_ = path;
    if (const char* path = std::getenv("WIREPROBE_BOX_REPORT"))
      report_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    Fresh(12);
  }

  bool Active() const { return active_; }

  bool Matches(int fd) const {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device_;
  }

  // One modem-line call on the box's port; -1 with errno as the port gives it.
  int Call(unsigned long request, int* bits) {
    used.store(true);
    TakeCommands();
    if (!box_->Plugged()) return Fail(EIO);
    if (bits == nullptr) return Fail(EFAULT);
    if (cost_.count() > 0) std::this_thread::sleep_for(cost_);
    try {
      switch (request) {
        case TIOCMGET:
          *bits = Levels();
          break;
        case TIOCMSET:
          Drive(*bits & TIOCM_DTR, *bits & TIOCM_RTS);
          break;
        case TIOCMBIS:
          Drive((*bits & TIOCM_DTR) || box_->DTR(), (*bits & TIOCM_RTS) || box_->RTS());
          break;
        case TIOCMBIC:
          Drive(!(*bits & TIOCM_DTR) && box_->DTR(), !(*bits & TIOCM_RTS) && box_->RTS());
          break;
      }
    } catch (const serial::EComPort&) {
      return Fail(EIO);
    }
    CountTowardsUnplug();
    return 0;
  }

  void Closed() { Report("close " + box_->LineLevels()); }
  void Ended() { Report("end " + box_->LineLevels()); }

 private:
  void Fresh(unsigned wires) {
    box_ = std::make_unique<sim::SimBox>(wires);
    port_ = std::make_unique<sim::SimPort>(*box_);
    port_->SelectPort(box_->Ports().front().name);
    port_->Open();
  }

  int Levels() {
    const tester::ModemSignals in = port_->ReadSignals();
    int bits = 0;
    if (box_->DTR()) bits |= TIOCM_DTR;
    if (box_->RTS()) bits |= TIOCM_RTS;
    if (in & tester::kCTS) bits |= TIOCM_CTS;
    if (in & tester::kDSR) bits |= TIOCM_DSR;
    if (in & tester::kDCD) bits |= TIOCM_CAR;
    if (in & tester::kRING) bits |= TIOCM_RNG;
    return bits;
  }

  void Drive(bool dtr, bool rts) {
    if (rts != box_->RTS()) {
      port_->SetRTS(rts);
      Report(std::string("RTS ") + (rts ? "on" : "off"));
    }
    if (dtr == box_->DTR()) return;
    const unsigned before = box_->Position();
    port_->SetDTR(dtr);
    Report(std::string("DTR ") + (dtr ? "on" : "off"));
    if (!dtr) return;
    const unsigned after = box_->Position();
    const unsigned steps = (after + box_->Wires() - before) % box_->Wires();
    if (steps == 0) {
      Report("step lost at " + std::to_string(after));
    } else {
      Report("step " + std::string(steps == 1 ? "" : "twice ") + "to " + std::to_string(after));
    }
  }

  void CountTowardsUnplug() {
    if (unplug_in_ == 0 || --unplug_in_ != 0) return;
    Unplug();
  }

  void Unplug() {
    box_->Unplug();
    unplugged.store(true);
    Report("unplugged");
  }

  int Fail(int error) {
    errno = error;
    return -1;
  }

  // Reads the commands appended since the last call; a line not yet ended
  // waits for its end.
  void TakeCommands() {
    if (control_ < 0) {
      if (control_path_.empty()) return;
      control_ = ::open(control_path_.c_str(), O_RDONLY | O_CLOEXEC);
      if (control_ < 0) return;
    }
    char buffer[512];
    for (;;) {
      const ssize_t n = ::pread(control_, buffer, sizeof buffer, control_at_);
      if (n <= 0) break;
      control_at_ += n;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty()) Command(line);
    }
  }

  void Command(const std::string& line) {
    const std::size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    const std::optional<unsigned> n = Number(rest);
    if (word == "wires" && n) {
      Fresh(*n);
    } else if (word == "start" && n) {
      box_->SetPosition(*n);
    } else if (word == "probe" && (n || rest == "none")) {
      box_->SetProbe(n);
    } else if (word == "miss" && rest.empty()) {
      box_->MissNextPulse();
    } else if (word == "double" && rest.empty()) {
      box_->ExtraNextPulse();
    } else if (word == "unplug" && rest.empty()) {
    } else if (word == "unplug-after" && n && *n > 0) {
      unplug_in_ = *n;
    } else if (word == "cost-us" && n) {
      cost_ = std::chrono::microseconds(*n);
    } else {
      Report("unknown command " + line);
      return;
    }
    Report("command " + line);
    if (word == "unplug") Unplug();
  }

  void Report(const std::string& line) {
    if (report_ < 0) return;
    const std::string text = line + "\n";
    // One write per line, so that a reader never sees half of one.
    [[maybe_unused]] const ssize_t written = ::write(report_, text.data(), text.size());
  }

  bool active_ = false;
  dev_t device_ = 0;
  std::unique_ptr<sim::SimBox> box_;
  std::unique_ptr<sim::SimPort> port_;
  std::chrono::microseconds cost_{0};
  std::uint64_t unplug_in_ = 0;
  std::string control_path_;
  int control_ = -1;
  off_t control_at_ = 0;
  std::string pending_;
  int report_ = -1;
};

std::mutex& Lock() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Made on first use and never destroyed: calls may still come from other
// threads while the process ends.
Box& TheBox() {
  static Box* box = new Box;
  return *box;
}

__attribute__((destructor)) void ReportEnd() {
  if (!Box::used.load()) return;
  std::lock_guard<std::mutex> hold(Lock());
  TheBox().Ended();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (IsModemLineCall(request) || Box::unplugged.load()) {
    std::lock_guard<std::mutex> hold(Lock());
    Box& box = TheBox();
    if (box.Active() && box.Matches(fd)) {
      // A tty whose adapter is gone is hung up: every ioctl on it fails so.
      if (!IsModemLineCall(request)) {
        errno = EIO;
        return -1;
      }
      return box.Call(request, static_cast<int*>(arg));
    }
  }
  return RealIoctl()(fd, request, arg);
}

extern "C" __attribute__((visibility("default"))) int close(int fd) {
  if (Box::used.load()) {
    std::lock_guard<std::mutex> hold(Lock());
    if (TheBox().Matches(fd)) TheBox().Closed();
  }
  return RealClose()(fd);
}
