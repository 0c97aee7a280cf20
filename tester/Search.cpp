#include "tester/Search.h"

namespace tester {

namespace {

// Opens the named port and steps the selector round until home shows.
bool BoxAnswersOn(ControlLinePort& port, const std::string& name) {
  port.SelectPort(name);
  port.Open();
  port.SetRTS(true);
  for (int i = 0; i < kSearchPulses; ++i) {
    PulseSelector(port);
    if (HomeMarker(port)) return true;
  }
  port.Close();
  return false;
}

}  // namespace

bool FindBox(ControlLinePort& port, std::vector<std::string>& portNames, TesterView& view) {
  port.Close();
  bool found = false;
  portNames.clear();
  view.PumpEvents();
  port.ListPorts(portNames);
  for (std::size_t i = 0; i < portNames.size() && !found; ++i) {
    try {
      found = BoxAnswersOn(port, portNames[i]);
    } catch (...) {
      // A close that fails here (the adapter pulled out meanwhile) still
      // releases the port and then ends the whole search.
      port.Close();
    }
  }
  view.PumpEvents();
  return found;
}

void CountWires(ControlLinePort& port, TesterState& state) {
  for (int j = 1; j <= kCountPulses; ++j) {
    PulseSelector(port);
    if (HomeMarker(port)) {
      state.WireCount = static_cast<std::uint8_t>(j);
      return;
    }
  }
}

bool SearchAndCount(ControlLinePort& port, std::vector<std::string>& portNames, TesterState& state,
                    TesterView& view) {
  if (!FindBox(port, portNames, view)) return false;
  CountWires(port, state);
  return true;
}

}  // namespace tester
