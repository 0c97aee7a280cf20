#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "farend/Publisher.h"

namespace farend {

// Wire numbers 0..255, as the window shows them.
using WireSet = std::bitset<256>;

// The window's state as the far-end page shows it.
struct Snapshot {
  std::uint64_t version = 0;
  unsigned wireCount = 0;  // the title's count; 0 until the count is known
  bool counted = false;
  std::string number;  // the number shown; empty while none is
  std::string status;  // the status line ("ош.счета", the sound's length)
  std::string notice;  // the missing-file notice while it shows
  bool soundOn = false;
  bool scanOver = false;
  std::string errorText;  // the error box's text when an error ended the scan
  WireSet found;          // shown at least once since the count
  WireSet lastPass;       // found in the last whole pass
  WireSet joined;         // found together in each of the last two passes
  unsigned passes = 0;    // whole passes since the count
  // When the last change was published, in ms of the system's clock: the
  // page's delay behind the window can be measured on one machine.
  std::int64_t publishedMs = 0;
};

// The snapshot as one line of JSON, for the page's event stream.
std::string ToJson(const Snapshot& s);

// The window's thread publishes into it, the server's thread reads it. A
// publication is a few stores under a lock that is never held across
// anything slow, and one wake-up, which a reader that is already due folds
// into its next read.
class StateFeed final : public Publisher {
 public:
  // Window side.
  void Counted(unsigned wires) override;
  void Position(unsigned wire) override;
  void Shown(unsigned wire, const std::string& text) override;
  void Hidden() override;
  void Status(const std::string& text) override;
  void Notice(const std::string& text) override;
  void Sound(bool on) override;
  void ScanOver(const std::string& errorText) override;

  // Reader side.
  Snapshot Read() const;
  // Called on the publishing thread after each change, at most once until
  // the reader has called Read again.
  void SetWake(std::function<void()> wake);

 private:
  template <class F>
  void Change(F&& change);

  mutable std::mutex mutex_;
  Snapshot s_;
  WireSet pass_;  // the pass under way
  std::function<void()> wake_;
  mutable std::atomic<bool> woken_{false};
  // The window's thread alone.
  unsigned position_ = 0;
  bool counted_ = false;
};

}  // namespace farend
