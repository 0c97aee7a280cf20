/*
 * Parses the demo's command line into Options, rejects combinations that cannot hold, then
 * configures a SimBox from them. RunCommand changes the box while it runs, one typed line at a
 * time. Every error is reported as std::invalid_argument with a one-line message. ParseOptions has
 * to come first, because Apply relies on the port checks it has made.
 */
#include "demo/DemoOptions.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <stdexcept>

namespace demo {

const char* const kUsage =
    "usage: wireprobe-demo [--wires N] [--start K] [--probe K[,L...]|none] [--ports NAME,...]\n"
    "                      [--box-on NAME] [--busy NAME] [--no-box] [--miss-every M]\n"
    "                      [--call-us N] [--far-end[=PORT]]\n"
    "commands on standard input: probe K[,L...] | probe none | miss | extra | unplug | plug\n";

namespace {

unsigned Number(const std::string& what, const std::string& text, unsigned low, unsigned high) {
  unsigned value = 0;
  // from_chars accepts no sign or spaces and reports overflow through ec. For "12x", end stops at
  // the x, so the text is rejected. For --wires, "0" falls below the low bound of 1.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw std::invalid_argument(what + " wants a number from " + std::to_string(low) + " to " +
                                std::to_string(high) + ", not '" + text + "'");
  }
  return value;
}

std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  std::stringstream in(text);
  std::string name;
  // "a,,b" fails on the empty name. A trailing comma, as in "a,", gives no empty piece and is
  // accepted. An empty text yields no names and fails below.
  while (std::getline(in, name, ',')) {
    if (name.empty()) throw std::invalid_argument("--ports has an empty name in '" + text + "'");
    names.push_back(name);
  }
  if (names.empty()) throw std::invalid_argument("--ports wants at least one name");
  return names;
}

// One wire, or several that the probe touches at once ("7,9").
std::vector<unsigned> ProbeTarget(const std::string& what, const std::string& text) {
  std::vector<unsigned> wires;
  if (text == "none") return wires;
  std::stringstream in(text);
  std::string wire;
  while (std::getline(in, wire, ',')) wires.push_back(Number(what, wire, 1, 1000));
  // getline gives no piece for a trailing comma, so "7," would pass as just 7. Number of an empty
  // string always throws, which raises the usual message here.
  if (wires.empty() || text.back() == ',') Number(what, "", 1, 1000);
  return wires;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Advances i past the value, so the loop does not read it as an option. Every option but
    // --busy keeps its last value, and --busy adds to a list.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " wants a value");
      return args[++i];
    };
    if (arg == "--wires") {
      o.wires = Number(arg, value(), 1, 1000);
    } else if (arg == "--start") {
      o.start = Number(arg, value(), 1, 1000);
    } else if (arg == "--probe") {
      o.probe = ProbeTarget(arg, value());
    } else if (arg == "--ports") {
      o.ports = SplitNames(value());
    } else if (arg == "--box-on") {
      o.boxOn = value();
    } else if (arg == "--busy") {
      o.busy.push_back(value());
    } else if (arg == "--no-box") {
      o.noBox = true;
    } else if (arg == "--miss-every") {
      o.missEvery = Number(arg, value(), 0, 1000000);
    } else if (arg == "--call-us") {
      o.callCost = std::chrono::microseconds(Number(arg, value(), 0, 1000000));
    } else {
      throw std::invalid_argument("unknown option '" + arg + "'");
    }
  }
  // These cross-checks run after the loop, so options may come in any order.
  if (o.start && *o.start > o.wires) {
    throw std::invalid_argument("--start is past the last of the " + std::to_string(o.wires) +
                                " wires");
  }
  if (!o.probe.empty() && *std::max_element(o.probe.begin(), o.probe.end()) > o.wires) {
    throw std::invalid_argument("--probe is past the last of the " + std::to_string(o.wires) +
                                " wires");
  }
  auto listed = [&](const std::string& name) {
    return std::find(o.ports.begin(), o.ports.end(), name) != o.ports.end();
  };
  if (!o.boxOn.empty() && !listed(o.boxOn)) {
    throw std::invalid_argument("--box-on names '" + o.boxOn + "', which --ports does not list");
  }
  for (const std::string& name : o.busy) {
    if (!listed(name))
      throw std::invalid_argument("--busy names '" + name + "', which --ports does not list");
    // The box's port is --box-on or, failing that, the first listed port. That port may not also
    // be busy.
    if (name == (o.boxOn.empty() ? o.ports.front() : o.boxOn)) {
      throw std::invalid_argument("--busy names the box's own port '" + name + "'");
    }
  }
  return o;
}

void Apply(const Options& o, sim::SimBox& box) {
  const std::string& boxOn = o.boxOn.empty() ? o.ports.front() : o.boxOn;
  std::vector<sim::DevicePort> ports;
  for (const std::string& name : o.ports) {
    sim::PortKind kind = sim::PortKind::Silent;
    if (name == boxOn) kind = sim::PortKind::Box;
    // Busy wins over Box here, but ParseOptions refuses a busy box port before it gets this far.
    if (std::find(o.busy.begin(), o.busy.end(), name) != o.busy.end()) kind = sim::PortKind::Busy;
    ports.push_back({name, kind});
  }
  box.SetPorts(std::move(ports));
  if (o.start) box.SetPosition(*o.start);
  // Always called, so an empty list clears any probe.
  box.SetProbes(o.probe);
  box.SetMissEvery(o.missEvery);
  box.SetCallCost(o.callCost);
  // Unplugging comes last, after the ports and settings are in place.
  if (o.noBox) box.Unplug();
}

void RunCommand(const std::string& line, sim::SimBox& box) {
  std::istringstream in(line);
  std::string word, arg, extra;
  in >> word >> arg >> extra;
  if (!extra.empty()) throw std::invalid_argument("too many words in '" + line + "'");
  // A blank line does nothing.
  if (word.empty()) return;
  auto noArg = [&] {
    if (!arg.empty()) throw std::invalid_argument("'" + word + "' takes no value");
  };
  if (word == "probe") {
    if (arg.empty()) throw std::invalid_argument("probe wants a wire number or none");
    std::vector<unsigned> wires = ProbeTarget("probe", arg);
    for (unsigned wire : wires) {
      // Checked against the box's current wire count, not the options.
      if (wire > box.Wires())
        throw std::invalid_argument("probe: the box has " + std::to_string(box.Wires()) + " wires");
    }
    box.SetProbes(std::move(wires));
  } else if (word == "miss") {
    noArg();
    box.MissNextPulse();
  } else if (word == "extra") {
    noArg();
    box.ExtraNextPulse();
  } else if (word == "unplug") {
    noArg();
    box.Unplug();
  } else if (word == "plug") {
    noArg();
    box.Plug();
  } else {
    throw std::invalid_argument("unknown command '" + word + "'");
  }
}

}  // namespace demo
