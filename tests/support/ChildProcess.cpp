/*
 * Starts a test's child program with posix_spawn. Its stdin comes from a pipe whose write end the
 * object keeps, and its stdout and stderr go to files in `dir`, which also becomes its working
 * directory. Running reaps the child with a non-blocking waitpid and caches the status, and
 * WaitForExit polls Running through PollUntil. The destructor closes stdin, waits, then kills.
 * MainThreadBlockedIn parses /proc's syscall file, and FileReadWatch uses inotify to see when a
 * read-only descriptor on a named file is closed.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/support/Environment.h"
#include "tests/support/Files.h"

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& dir,
                           const std::vector<std::string>& extraEnv)
    : outPath_(dir + "/child.stdout"), errPath_(dir + "/child.stderr") {
  // O_CLOEXEC keeps both pipe ends out of the child; only the dup2 onto descriptor 0 below, which
  // carries no close-on-exec flag, passes the read end in.
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argStrings = argv;
  std::vector<char*> args = Pointers(argStrings);
  std::vector<std::string> envStrings = ChangedEnvironment(extraEnv);
  std::vector<char*> env = Pointers(envStrings);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in order, so both opens above resolve their paths before this chdir, as the
  // parent sees them.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // The child starts with the default handling of every signal, whatever the
  // test runner set up.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // After the spawn the parent closes its read end, so stdin_ becomes the only writer and
  // CloseStdin gives the child end-of-file; posix_spawn returns its error number rather than
  // setting errno.
  const int error = ::posix_spawn(&pid_, args[0], &actions, &attr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]);
  if (error != 0) {
    ::close(in[1]);
    pid_ = -1;
    throw std::runtime_error(argv[0] + ": " + std::strerror(error));
  }
  stdin_ = in[1];
}

ChildProcess::~ChildProcess() {
  CloseStdin();
  // Most children end by themselves once their input is gone.
  if (pid_ > 0) WaitForExit(std::chrono::seconds(5));
  // Still no status after the wait: SIGKILL cannot be caught, and the blocking waitpid reaps the
  // child.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
}

void ChildProcess::Signal(int signal) const { ::kill(pid_, signal); }

void ChildProcess::CloseStdin() {
  if (stdin_ >= 0) ::close(stdin_);
  stdin_ = -1;
}

bool ChildProcess::Running() {
  if (status_) return false;
  int status;
  // Once reaped, the child cannot be waited for again, so status_ is the only record; any other
  // waitpid result, such as 0 while it runs, leaves it empty.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return !status_;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  PollUntil([this] { return !Running(); }, limit);
  return status_;
}

std::string ChildProcess::Stdout() const { return ReadBytes(outPath_); }
std::string ChildProcess::Stderr() const { return ReadBytes(errPath_); }

// ready is tried before the deadline is checked, so a zero limit still checks once; tries are 2 ms
// apart.
bool PollUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::optional<BlockedCall> MainThreadBlockedIn(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
  std::string first;
  // The main thread's task id equals the pid. "running" means no blocked call; otherwise a decimal
  // number comes first, then hex arguments, e.g. "12 0x1f 0x0 0x40" gives number 12 and args 31,
  // 0, 64.
  if (!(in >> first) || first == "running") return std::nullopt;
  BlockedCall call{};
  call.number = std::stol(first);
  for (unsigned long& arg : call.args) {
    std::string hex;
    if (!(in >> hex)) return std::nullopt;
    arg = std::stoul(hex, nullptr, 16);
  }
  return call;
}

FileReadWatch::FileReadWatch(const std::string& dir) {
  // IN_NONBLOCK lets Drain read until the queue is empty instead of blocking.
  fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd_ < 0 || ::inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_NOWRITE) < 0)
    throw std::runtime_error("inotify on " + dir + " failed");
}

FileReadWatch::~FileReadWatch() { ::close(fd_); }

void FileReadWatch::Drain() {
  char buffer[4096];
  while (::read(fd_, buffer, sizeof buffer) > 0) {
  }
}

bool FileReadWatch::WaitForClose(const std::string& name, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // A read can return several events, each a header followed by len bytes of null-padded name;
      // events without a name are skipped.
      if (event->len > 0 && name == event->name) return true;
      at += sizeof(inotify_event) + event->len;
    }
  }
}
