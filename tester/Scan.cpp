/*
 * Advances the selector one wire per step and shows, and speaks if sound is on, any wire the probe
 * touches. At home the current wire is forced back to the count. Scan repeats steps and checks the
 * exit flag only after each one.
 */
#include "tester/Scan.h"

#include <string>

namespace tester {

void ScanStep(ControlLinePort& port, TesterState& state, TesterView& view) {
  if (state.CurrentWire == state.WireCount) {
    state.CurrentWire = 1;
  } else {
    ++state.CurrentWire;  // wraps at 256, which a count of 0 relies on
  }
  PulseSelector(port);
  view.PumpEvents();
  if (HomeMarker(port)) {
    // Home showing on any wire but the counted last one means the selector and the count disagree.
    if (state.CurrentWire != state.WireCount) view.SetStatus(kCountingError);
    state.CurrentWire = state.WireCount;
  }
  view.PumpEvents();
  if (!ProbeContact(port)) return;

  view.ShowWireNumber(std::to_string(state.CurrentWire));
  view.PumpEvents();
  if (state.SoundOn) {
    view.Announce(state.CurrentWire);
  } else {
    view.Wait(kShowMs);
  }
  view.HideWireNumber();
  view.PumpEvents();
}

void Scan(ControlLinePort& port, TesterState& state, TesterView& view) {
  do {
    ScanStep(port, state, view);
  } while (!state.ExitRequested);
}

}  // namespace tester
