#include "farend/FarEnd.h"

#include <charconv>
#include <stdexcept>

#include "farend/Addresses.h"
#include "farend/Token.h"

namespace farend {

std::optional<unsigned short> TakeOption(std::vector<std::string>& args) {
  constexpr std::string_view kName = "--far-end";
  std::optional<unsigned short> port;
  for (auto it = args.begin(); it != args.end();) {
    const std::string_view arg = *it;
    if (arg == kName) {
      port = kDefaultPort;
    } else if (arg.starts_with(kName) && arg[kName.size()] == '=') {
      const std::string_view text = arg.substr(kName.size() + 1);
      unsigned value = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) {
        throw std::invalid_argument("--far-end wants a port from 1 to 65535, not '" +
                                    std::string(text) + "'");
      }
      port = static_cast<unsigned short>(value);
    } else {
      ++it;
      continue;
    }
    it = args.erase(it);
  }
  return port;
}

std::unique_ptr<FarEnd> Start(std::optional<unsigned short> port, std::ostream& out,
                              std::ostream& err) {
  if (!port) return nullptr;
  try {
    return std::make_unique<FarEnd>(*port, out);
  } catch (const std::runtime_error& e) {
    err << "far end: not started: " << e.what() << std::endl;
    return nullptr;
  }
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

}  // namespace farend
