#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "farend/Publisher.h"

namespace farend {

// The port the page is looked for on first.
inline constexpr unsigned short kDefaultPort = 8057;

// Takes "--far-end" or "--far-end=PORT" out of the arguments: the port to
// start from, or none when the option is not there. Throws
// std::invalid_argument on a port that is not a number from 1 to 65535.
std::optional<unsigned short> TakeOption(std::vector<std::string>& args);

// A window of the far end's own; it goes when this is deleted.
class Window {
 public:
  virtual ~Window() = default;
};

// The far-end page of one run, as a program holds it: the window publishes
// into its feed, and it lasts until the window is gone.
class Running {
 public:
  virtual ~Running() = default;
  virtual Publisher& Feed() = 0;
  // Where to point the phone, in a window beside the tester's; made once
  // the application is.
  virtual std::unique_ptr<Window> ShowAddresses() = 0;
};

// The far-end page from `port` on when the option asked for it, or none.
// Where it is, is printed on standard output; a page that cannot start is
// told on standard error, and the program goes on without it.
std::unique_ptr<Running> Start(std::optional<unsigned short> port);

// How a far end that starts tells what it has to say: a text of whole lines
// for standard output, or with `error` for standard error. C's streams, not
// C++'s: the tester needs neither, and the Windows program would carry the
// C++ streams' code (most of its size) for these few lines alone.
using Say = void (*)(bool error, const char* text);
void SayOnStandardStreams(bool error, const char* text);

}  // namespace farend
