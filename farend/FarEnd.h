#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "farend/Server.h"
#include "farend/Start.h"
#include "farend/StateFeed.h"

namespace farend {

// The far-end page for one run: a fresh token, the server started, and the
// addresses to point a phone at told on `out`.
class FarEnd final : public Running {
 public:
  FarEnd(unsigned short port, std::ostream& out);

  StateFeed& Feed() override { return feed_; }
  std::unique_ptr<Window> ShowAddresses() override;
  // The page's address on each of the machine's networks, loopback last.
  const std::vector<std::string>& Addresses() const { return addresses_; }

 private:
  StateFeed feed_;
  std::unique_ptr<Server> server_;
  std::vector<std::string> addresses_;
};

// The far end in this process, with what it has to say said through `say`: a
// server that cannot start is told as an error, and gives none.
std::unique_ptr<Running> StartHere(unsigned short port, Say say);

}  // namespace farend
