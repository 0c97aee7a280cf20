#pragma once

#include <string>
#include <vector>

namespace farend {

// The machine's own IPv4 addresses on its networks (loopback left out), in
// the order the system lists them.
std::vector<std::string> NetworkAddresses();

}  // namespace farend
