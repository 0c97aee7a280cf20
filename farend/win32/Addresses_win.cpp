/*
 * Lists the IPv4 addresses of the network adapters that are up, loopback excluded, as dotted text.
 * The list is empty when the system call fails.
 */
#include <winsock2.h>
// after winsock2.h, which they need
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <vector>

#include "farend/Addresses.h"

namespace farend {

std::vector<std::string> NetworkAddresses() {
  std::vector<std::string> out;
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  // The list can grow between the two calls: a few tries.
  for (int tries = 0; tries < 4 && result == ERROR_BUFFER_OVERFLOW; ++tries) {
    buffer.resize(size);
    result = GetAdaptersAddresses(
        AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (result != NO_ERROR) return out;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a; a = a->Next) {
    if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
    for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
      // Only AF_INET was asked for, so each unicast address is read as a sockaddr_in.
      const auto* in = reinterpret_cast<const sockaddr_in*>(u->Address.lpSockaddr);
      char text[INET_ADDRSTRLEN];
      if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out.emplace_back(text);
    }
  }
  return out;
}

}  // namespace farend
