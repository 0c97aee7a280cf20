#pragma once

#include <cstdint>
#include <string>

namespace tester {

// What the search and the scan need of the window around them.
class TesterView {
 public:
  virtual ~TesterView() = default;

  // One pass of the event pump: the operator's clicks run in here.
  virtual void PumpEvents() = 0;
  // Blocks without pumping events.
  virtual void Wait(unsigned ms) = 0;
  virtual void SetStatus(const std::string& text) = 0;
  virtual void ShowWireNumber(const std::string& text) = 0;
  virtual void HideWireNumber() = 0;
  // Speaks the number (or tells that its sound is missing); pumps events itself.
  virtual void Announce(std::uint8_t wire) = 0;
};

}  // namespace tester
