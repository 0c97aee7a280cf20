#include "tests/platform/media/PulseServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/support/Environment.h"
#include "tests/support/Files.h"

namespace {

bool Accepts(const std::string& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// Starts a program with stdout and stderr sent to files (empty: inherit) and
// the environment changed by `env` ("NAME=value" sets, "NAME" unsets).
pid_t SpawnWithParentDeath(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const std::string& out,
                           const std::string& err) {
  // Everything the child needs is made before fork: after it, in a process
  // with threads, only async-signal-safe calls are allowed.
  std::vector<std::string> args = argv;
  std::vector<std::string> envStrings = ChangedEnvironment(env);
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(envStrings);
  const int outFd = out.empty() ? -1 : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int errFd = err.empty() ? -1 : open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    if (outFd >= 0) dup2(outFd, 1);
    if (errFd >= 0) dup2(errFd, 2);
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  return pid;
}

// SIGTERM, then SIGKILL if it has not gone within a few seconds; reaps it.
void EndProcess(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

PulseServer::PulseServer(std::string dir) : dir_(std::move(dir)) {}

PulseServer::~PulseServer() { EndProcess(pid_); }

std::string PulseServer::Log() const { return ReadBytes(dir_ + "/server.log"); }

std::string PulseServer::Start() {
  for (const char* sub : {"/home", "/run", "/state", "/config"}) {
    mkdir((dir_ + sub).c_str(), 0700);
  }
  const std::vector<std::string> env = {
      "HOME=" + dir_ + "/home",
      "XDG_RUNTIME_DIR=" + dir_ + "/run",
      "PULSE_RUNTIME_PATH=" + dir_ + "/run/pulse",
      "PULSE_STATE_PATH=" + dir_ + "/state",
      "XDG_CONFIG_HOME=" + dir_ + "/config",
      // Kept off any session bus and display, where it would announce itself
      // to the machine's own sound setup.
      "DBUS_SESSION_BUS_ADDRESS",
      "DISPLAY",
      "PULSE_SERVER",
  };
  // The sink before the socket, so that a connection means a sink to play to.
  pid_ = SpawnWithParentDeath(
      {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
       "--system=no", "--log-target=stderr",
       "--load=module-null-sink sink_name=wptest format=float32le rate=48000 channels=2",
       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + dir_ + "/native"},
      env, "", dir_ + "/server.log");
  if (pid_ < 0) return "fork failed";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return "pulseaudio exited (status " + std::to_string(status) + "):\n" + Log();
    }
    if (Accepts(dir_ + "/native")) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "pulseaudio did not open its socket within 15 s:\n" + Log();
}

Recorder::Recorder(const PulseServer& server, std::string file) : file_(std::move(file)) {
  pid_ = SpawnWithParentDeath(
      {"parec", "--server=" + server.ServerAddress(), "--device=wptest.monitor",
       "--format=float32le", "--rate=48000", "--channels=2", "--latency-msec=10", "--raw"},
      {}, file_, file_ + ".log");
}

Recorder::~Recorder() { EndProcess(pid_); }

bool Recorder::Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

std::vector<float> Recorder::Samples() const {
  const std::string bytes = ReadBytes(file_);
  std::vector<float> samples(bytes.size() / (2 * sizeof(float)) * 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

SharedServer::SharedServer() : server(dir.path()), failure(server.Start()) {
  if (!failure.empty()) return;
  // Read when the first player opens the device, which is after this.
  setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  setenv("PULSE_SERVER", server.ServerAddress().c_str(), 1);
}

const SharedServer& ServerOfThisProcess() {
  static const SharedServer shared;
  return shared;
}
