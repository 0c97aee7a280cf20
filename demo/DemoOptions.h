#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimBox.h"

namespace demo {

struct Options {
  unsigned wires = 12;
  std::optional<unsigned> start;  // the home position when not given
  std::vector<unsigned> probe;    // the wires the probe touches; none when empty
  std::vector<std::string> ports{"ttyUSB0"};
  std::string boxOn;  // first port when empty
  std::vector<std::string> busy;
  bool noBox = false;
  unsigned missEvery = 0;
  std::chrono::microseconds callCost{300};
};

// Parses the command line; throws std::invalid_argument with a one-line
// message on a bad option.
Options ParseOptions(const std::vector<std::string>& args);

// Sets the box up as the options say.
void Apply(const Options& options, sim::SimBox& box);

// Carries out one line typed on standard input; throws std::invalid_argument
// with a one-line message on a bad command.
void RunCommand(const std::string& line, sim::SimBox& box);

extern const char* const kUsage;

}  // namespace demo
