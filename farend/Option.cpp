/*
 * Pulls the far-end option out of the argument list and leaves the rest for the caller's own
 * parsing. Also writes the far end's messages to C's standard streams, flushing after each one.
 */
#include <charconv>
#include <cstdio>
#include <string_view>

#include "farend/Start.h"

namespace farend {

std::optional<unsigned short> TakeOption(std::vector<std::string>& args) {
  constexpr std::string_view kName = "--far-end";
  std::optional<unsigned short> port;
  // A matched argument is erased, and the iterator is not advanced. When the option appears more
  // than once, the last one wins, so "--far-end=9000 --far-end" gives the default port.
  for (auto it = args.begin(); it != args.end();) {
    const std::string_view arg = *it;
    if (arg == kName) {
      port = kDefaultPort;
    } else if (arg.starts_with(kName) && arg[kName.size()] == '=') {
      const std::string_view text = arg.substr(kName.size() + 1);
      unsigned value = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      // from_chars into an unsigned rejects empty text and a sign. The end check rejects trailing
      // text such as "80x", and the range check rejects 0.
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

void SayOnStandardStreams(bool error, const char* text) {
  std::FILE* stream = error ? stderr : stdout;
  std::fputs(text, stream);
  std::fflush(stream);
}

}  // namespace farend
