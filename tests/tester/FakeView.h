/*
 * Stands in for the tester's window and records each call the tester logic makes on it: pumps,
 * waits, status texts, shown and announced wire numbers. No real time passes. The optional hooks
 * run at the moment of a pump, wait or announcement, so a test can change the tester state in the
 * middle of a step.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tester/TesterView.h"

// A window that remembers what the tester logic did to it, on virtual time.
struct FakeView : tester::TesterView {
  void PumpEvents() override {
    ++pumps;
    if (onPump) onPump();
  }
  void Wait(unsigned ms) override {
    waits.push_back(ms);
    if (onWait) onWait();
  }
  void SetStatus(const std::string& text) override { statuses.push_back(text); }
  void ShowWireNumber(const std::string& text) override {
    shown.push_back(text);
    numberVisible = true;
  }
  void HideWireNumber() override { numberVisible = false; }
  void Announce(std::uint8_t wire) override {
    announced.push_back(wire);
    if (onAnnounce) onAnnounce();
  }

  unsigned pumps = 0;
  std::vector<unsigned> waits;
  std::vector<std::string> statuses;
  std::vector<std::string> shown;
  std::vector<unsigned> announced;
  // Set by ShowWireNumber and cleared by HideWireNumber, so a test can check that no number is
  // left on screen.
  bool numberVisible = false;
  std::function<void()> onPump, onWait, onAnnounce;
};
