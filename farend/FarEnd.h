#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "farend/Server.h"
#include "farend/StateFeed.h"

namespace farend {

// Takes "--far-end" or "--far-end=PORT" out of the arguments: the port to
// start from, or none when the option is not there. Throws
// std::invalid_argument on a port that is not a number from 1 to 65535.
std::optional<unsigned short> TakeOption(std::vector<std::string>& args);

class FarEnd;

// The far-end page from `port` on when the option asked for it, or none. A
// server that cannot start is told on `err`, and the program goes on without it.
std::unique_ptr<FarEnd> Start(std::optional<unsigned short> port, std::ostream& out,
                              std::ostream& err);

// The far-end page for one run: a fresh token, the server started, and the
// addresses to point a phone at told on `out`.
class FarEnd {
 public:
  FarEnd(unsigned short port, std::ostream& out);

  StateFeed& Feed() { return feed_; }
  // The page's address on each of the machine's networks, loopback last.
  const std::vector<std::string>& Addresses() const { return addresses_; }

 private:
  StateFeed feed_;
  std::unique_ptr<Server> server_;
  std::vector<std::string> addresses_;
};

}  // namespace farend
