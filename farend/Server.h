#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "farend/Start.h"
#include "farend/StateFeed.h"

namespace farend {

class Session;

struct ServerOptions {
  unsigned short port = kDefaultPort;
  // Every address of the machine: the phone is on its network.
  std::string address = "0.0.0.0";
  // When `port` is taken, this many ports after it are tried in turn.
  unsigned portsToTry = 32;
  // The path's secret part; every path lies under "/<token>/".
  std::string token;
  // Where the spoken numbers are read from: the folder the player opens them in.
  std::filesystem::path soundFolder = ".";
  // Connections at once; more are closed as they come.
  std::size_t maxClients = 16;
  // How long a client may take over its request, and over taking in each
  // piece of the event stream.
  std::chrono::milliseconds clientTime{10000};
  // The stream sends the state at most once in this time, the latest of
  // what changed meanwhile: a fast scan's changes then cost the window's
  // thread no more than their stores (it wakes the server once a round).
  std::chrono::milliseconds sendInterval{20};
  // A comment on the event stream this often, so that both ends notice a
  // network that went away.
  std::chrono::milliseconds keepAlive{5000};
};

// The far-end page's server: read-only, on a thread of its own.
class Server {
 public:
  Server(StateFeed& feed, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on the port, or the next free one, and starts the thread;
  // throws std::runtime_error when none of them is free.
  void Start();
  unsigned short Port() const;
  // Sends the last state, closes every connection and joins the thread.
  void Stop();

 private:
  friend class Session;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace farend
