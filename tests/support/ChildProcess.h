#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A program the test starts: its stdin is a pipe the test holds, its stdout
// and stderr go to files, its environment is the test's changed by
// `extraEnv` ("NAME=value" sets, "NAME" unsets). Killed and reaped with the
// object if still there, so no test leaves one behind.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::string& dir,
               const std::vector<std::string>& extraEnv = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const;
  void CloseStdin();
  // The wait status once it has ended within `limit`; nullopt if it has not.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  bool Running();
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::optional<int> status_;
  std::string outPath_, errPath_;
};

// Polls `ready` until it holds or `limit` has passed.
bool PollUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit);

// The system call a thread is blocked in, as /proc/PID/task/TID/syscall
// tells it: number and first arguments. nullopt while it runs.
struct BlockedCall {
  long number;
  unsigned long args[3];
};
std::optional<BlockedCall> MainThreadBlockedIn(pid_t pid);

// Tells when a program has finished reading a file of a directory.
class FileReadWatch {
 public:
  explicit FileReadWatch(const std::string& dir);
  ~FileReadWatch();
  FileReadWatch(const FileReadWatch&) = delete;
  FileReadWatch& operator=(const FileReadWatch&) = delete;
  bool WaitForClose(const std::string& name, std::chrono::milliseconds limit);
  // Forgets what happened so far.
  void Drain();

 private:
  int fd_ = -1;
};
