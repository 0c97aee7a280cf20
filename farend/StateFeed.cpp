/*
 * Keeps the window's state as one Snapshot that the window's thread changes and the server's
 * thread copies, and turns a copy into the page's JSON line. Every publishing method goes through
 * Change, which edits the snapshot under the mutex, bumps the version, stamps the time and runs
 * the wake callback at most once until Read clears the flag. Counted starts the tracking of wires,
 * Shown marks wires in the pass under way, and Position closes a pass when the wire number falls
 * back, comparing it with the last pass to find joined wires.
 */
#include "farend/StateFeed.h"

#include <chrono>
#include <cstdio>

namespace farend {

namespace {

void AppendString(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Lists the set bits as a JSON array of wire numbers in rising order: bits 2 and 5 give [2,5], and
// an empty set gives [].
void AppendWires(std::string& out, const WireSet& wires) {
  out += '[';
  bool first = true;
  for (std::size_t w = 0; w < wires.size(); ++w) {
    if (!wires[w]) continue;
    if (!first) out += ',';
    first = false;
    out += std::to_string(w);
  }
  out += ']';
}

// The page reads the fields by these names.
class JsonObject {
 public:
  JsonObject& Add(const char* name, std::uint64_t value) {
    Key(name) += std::to_string(value);
    return *this;
  }
  JsonObject& Add(const char* name, bool value) {
    Key(name) += value ? "true" : "false";
    return *this;
  }
  JsonObject& Add(const char* name, const std::string& value) {
    AppendString(Key(name), value);
    return *this;
  }
  JsonObject& Add(const char* name, const WireSet& value) {
    AppendWires(Key(name), value);
    return *this;
  }
  std::string Done() { return out_ + '}'; }

 private:
  // Opens the next member. Before the first member out_ holds only "{", so every member but the
  // first gets a leading comma.
  std::string& Key(const char* name) {
    out_ += out_.size() > 1 ? ",\"" : "\"";
    out_ += name;
    out_ += "\":";
    return out_;
  }
  std::string out_ = "{";
};

}  // namespace

std::string ToJson(const Snapshot& s) {
  return JsonObject()
      .Add("version", s.version)
      .Add("counted", s.counted)
      .Add("count", std::uint64_t{s.wireCount})
      .Add("number", s.number)
      .Add("status", s.status)
      .Add("notice", s.notice)
      .Add("sound", s.soundOn)
      .Add("over", s.scanOver)
      .Add("error", s.errorText)
      .Add("found", s.found)
      .Add("pass", s.lastPass)
      .Add("joined", s.joined)
      .Add("passes", std::uint64_t{s.passes})
      .Add("at", static_cast<std::uint64_t>(s.publishedMs))
      .Done();
}

template <class F>
void StateFeed::Change(F&& change) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    change();
    ++s_.version;
    s_.publishedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // wake_ is copied under the lock and run after the lock is released, so the callback may call
    // Read without deadlock. The exchange lets only the first change after a Read wake the reader.
    if (!woken_.exchange(true)) wake = wake_;
  }
  if (wake) wake();
}

void StateFeed::Counted(unsigned wires) {
  position_ = 0;
  counted_ = true;
  Change([&] {
    s_.counted = true;
    s_.wireCount = wires;
    s_.found.reset();
    s_.lastPass.reset();
    s_.joined.reset();
    s_.passes = 0;
    pass_.reset();
  });
}

void StateFeed::Position(unsigned wire) {
  const unsigned last = position_;
  position_ = wire;
  // A pass ends only when the wire number falls below the last one, as when the scan wraps from a
  // high wire back to 0. Nothing is counted before Counted.
  if (wire >= last || !counted_) return;
  // For example, {3,7} found in this pass and also in the last one gives joined {3,7}. A single
  // wire, or any difference between the two passes, clears it.
  Change([&] {
    // Two or more wires at once, pass after pass, while the probe rests on
    // one point: they touch each other, or the probe touches both.
    s_.joined = pass_ == s_.lastPass && pass_.count() >= 2 ? pass_ : WireSet();
    s_.lastPass = pass_;
    ++s_.passes;
    pass_.reset();
  });
}

void StateFeed::Shown(unsigned wire, const std::string& text) {
  Change([&] {
    s_.number = text;
    // The number is shown in every case. Wires are marked only once counted, and numbers past the
    // set's 256 bits are dropped.
    if (!s_.counted || wire >= s_.found.size()) return;
    s_.found.set(wire);
    pass_.set(wire);
  });
}

void StateFeed::Hidden() {
  Change([&] { s_.number.clear(); });
}

void StateFeed::Status(const std::string& text) {
  Change([&] { s_.status = text; });
}

void StateFeed::Notice(const std::string& text) {
  Change([&] { s_.notice = text; });
}

void StateFeed::Sound(bool on) {
  Change([&] { s_.soundOn = on; });
}

void StateFeed::ScanOver(const std::string& errorText) {
  Change([&] {
    s_.scanOver = true;
    s_.errorText = errorText;
    s_.number.clear();
  });
}

Snapshot StateFeed::Read() const {
  // The flag is cleared before the copy is taken. A change that lands after the clear wakes the
  // reader again, and one that lands before it is already in the copy.
  woken_.store(false);
  std::lock_guard lock(mutex_);
  return s_;
}

void StateFeed::SetWake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

}  // namespace farend
