// Starts a windowed program and times it from the fork to its window being
// mapped and to the window's first drawing (a DAMAGE report on it), then reads
// its resident memory once it has settled and ends it. Prints one JSON object.
//
//   bench_startup_probe [--settle-ms N] [--timeout-ms N] PROGRAM [ARGS...]
//
// Runs on the X display named by DISPLAY, which must be one of our own.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The window may be gone again before we get to ask about it.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

long StatusKb(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

long PssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  }
  return -1;
}

// Wine maps the hidden window that carries a program's task-bar button as a
// 1 x 1 window: that is not the program's window.
bool IsStandIn(Display* dpy, Window window) {
  XWindowAttributes a{};
  return XGetWindowAttributes(dpy, window, &a) != 0 && a.width <= 1 && a.height <= 1;
}

// The CPU time the process has had so far (every thread), in ms.
double CpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t end = stat.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // After the name: state is field 3, utime 14, stime 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void End(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  int settleMs = 500;
  int timeoutMs = 20000;
  int first = 1;
  for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; first += 2) {
    if (first + 1 >= argc) break;
    if (std::strcmp(argv[first], "--settle-ms") == 0)
      settleMs = std::atoi(argv[first + 1]);
    else if (std::strcmp(argv[first], "--timeout-ms") == 0)
      timeoutMs = std::atoi(argv[first + 1]);
    else
      break;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: %s [--settle-ms N] [--timeout-ms N] PROGRAM [ARGS...]\n", argv[0]);
    return 2;
  }

  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "startup_probe: cannot open the display\n");
    return 1;
  }
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
    std::fprintf(stderr, "startup_probe: the display has no DAMAGE extension\n");
    return 1;
  }
  XSetErrorHandler(IgnoreXErrors);
  const Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, SubstructureNotifyMask);
  XSync(dpy, False);

  const pid_t parent = getpid();
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    // Our standard output carries the result alone.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
    }
    execvp(argv[first], argv + first);
    _exit(127);
  }

  // Every top-level window gets a damage watch as soon as it exists: the
  // program may draw before we could ask after the map.
  std::set<Window> created;
  Window mapped = 0;
  double mappedMs = -1, shownMs = -1, shownCpuMs = -1;
  const int fd = ConnectionNumber(dpy);
  while (shownMs < 0 && MsSince(start) < timeoutMs) {
    if (XPending(dpy) == 0) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 50);
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        std::fprintf(stderr, "startup_probe: %s ended before showing a window\n", argv[first]);
        return 1;
      }
      continue;
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == CreateNotify && !ev.xcreatewindow.override_redirect) {
      created.insert(ev.xcreatewindow.window);
      XDamageCreate(dpy, ev.xcreatewindow.window, XDamageReportNonEmpty);
      XFlush(dpy);
    } else if (ev.type == MapNotify && mapped == 0 && created.count(ev.xmap.window) &&
               !ev.xmap.override_redirect && !IsStandIn(dpy, ev.xmap.window)) {
      mapped = ev.xmap.window;
      mappedMs = MsSince(start);
    } else if (ev.type == damageEvent + XDamageNotify) {
      const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(ev);
      if (mapped != 0 && d.drawable == mapped) {
        shownMs = MsSince(start);
        shownCpuMs = CpuMs(pid);
      }
      XDamageSubtract(dpy, d.damage, None, None);
    }
  }
  if (shownMs < 0) {
    std::fprintf(stderr, "startup_probe: no window was shown within %d ms\n", timeoutMs);
    End(pid);
    return 1;
  }

  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  const long rss = StatusKb(pid, "VmRSS");
  const long hwm = StatusKb(pid, "VmHWM");
  const long pss = PssKb(pid);
  End(pid);
  XCloseDisplay(dpy);
  std::printf(
      "{\"mapped_ms\": %.3f, \"shown_ms\": %.3f, \"shown_cpu_ms\": %.0f, \"rss_kb\": %ld, "
      "\"hwm_kb\": %ld, \"pss_kb\": %ld}\n",
      mappedMs, shownMs, shownCpuMs, rss, hwm, pss);
  return 0;
}
