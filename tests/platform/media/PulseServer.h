#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

// A PulseAudio server of the test's own: private runtime, state and config
// directories, one null sink ("wptest", 48 kHz float stereo) and a unix socket,
// so that nothing of the machine's own sound setup is seen or touched.
// Both it and its recorders die with the test process even when the test
// crashes (parent-death signal).
class PulseServer {
 public:
  explicit PulseServer(std::string dir);
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Empty when the server accepts connections; otherwise why it does not.
  std::string Start();
  std::string ServerAddress() const { return "unix:" + dir_ + "/native"; }
  std::string Log() const;

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

// Records the null sink's monitor as raw 48 kHz float stereo into a file,
// readable while it grows.
class Recorder {
 public:
  Recorder(const PulseServer& server, std::string file);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  bool Running();
  std::vector<float> Samples() const;  // interleaved left, right

 private:
  std::string file_;
  pid_t pid_ = -1;
};

// One server for the whole process, as SDL's device, once opened, stays with
// the server it found: started at the first call, with the sound libraries
// pointed at it, and stopped when the process ends.
struct SharedServer {
  SharedServer();
  TempDir dir;
  PulseServer server;
  std::string failure;  // as Start gives it
};
const SharedServer& ServerOfThisProcess();
