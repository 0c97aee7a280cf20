/*
 * Starts the far-end page for one run and reports where it is. StartHere builds a FarEnd while
 * collecting everything it writes in a string, then hands that text to `say` in one call. A failed
 * start becomes an error text and a null result. The FarEnd constructor starts the server under a
 * fresh token and builds one URL per network address, with loopback last.
 */
#include "farend/FarEnd.h"

#include <sstream>
#include <stdexcept>

#include "farend/AddressWindow.h"
#include "farend/Addresses.h"
#include "farend/Token.h"

namespace farend {

std::unique_ptr<Running> StartHere(unsigned short port, Say say) {
  std::ostringstream out;
  std::unique_ptr<Running> running;
  std::string error;
  try {
    // The constructor writes to `out` and not to `say` directly, so a start that fails midway
    // still has its earlier lines told.
    running = std::make_unique<FarEnd>(port, out);
  } catch (const std::exception& e) {
    error = std::string("far end: not started: ") + e.what() + "\n";
  }
  // Ordinary output goes before the error, so a port notice written before a later throw still
  // comes first.
  if (!out.str().empty()) say(false, out.str().c_str());
  if (!error.empty()) say(true, error.c_str());
  return running;
}

FarEnd::FarEnd(unsigned short port, std::ostream& out) {
  ServerOptions options;
  options.port = port;
  options.token = NewToken();
  server_ = std::make_unique<Server>(feed_, options);
  server_->Start();
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal
  // joined to strings with +.
  std::string where = ":";
  where += std::to_string(server_->Port());
  where += "/";
  where += options.token;
  where += "/";
  // The server may have bound a later port because the one asked for was taken. For example,
  // asking for 8057 and getting 8058 prints this line.
  if (server_->Port() != port) {
    out << "far end: port " << port << " is taken, the page is on port " << server_->Port() << "\n";
  }
  auto url = [&](const std::string& host) {
    std::string u = "http://";
    u += host;
    u += where;
    return u;
  };
  for (const std::string& address : NetworkAddresses()) addresses_.push_back(url(address));
  addresses_.push_back(url("127.0.0.1"));
  for (const std::string& address : addresses_) out << "far end: " << address << "\n";
  out.flush();
}

std::unique_ptr<Window> FarEnd::ShowAddresses() {
  return std::make_unique<AddressWindow>(addresses_);
}

}  // namespace farend
