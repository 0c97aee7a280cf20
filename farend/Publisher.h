#pragma once

#include <string>

namespace farend {

// What the window tells the far-end page. The window holds only this, so a
// program that is not asked for the page carries none of the page's code
// (on Windows the page lives in a DLL of its own, loaded with the option).
class Publisher {
 public:
  virtual void Counted(unsigned wires) = 0;
  // The selector's position, as the scan steps; a number below the last one
  // is where the numbering wrapped, and a pass ended.
  virtual void Position(unsigned wire) = 0;
  virtual void Shown(unsigned wire, const std::string& text) = 0;
  virtual void Hidden() = 0;
  virtual void Status(const std::string& text) = 0;
  // Empty when the notice goes.
  virtual void Notice(const std::string& text) = 0;
  virtual void Sound(bool on) = 0;
  virtual void ScanOver(const std::string& errorText) = 0;

 protected:
  ~Publisher() = default;
};

}  // namespace farend
