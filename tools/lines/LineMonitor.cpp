/*
 * Keeps the outputs as the monitor set them and the inputs as last read in state_, and prints them
 * as one status line. Start takes both outputs off and takes the first reading. Poll rereads the
 * inputs and redraws only on a change. Command parses one typed line, changes the port, then
 * rereads and redraws. In in-place mode Show rewrites the current terminal line without ending it,
 * and lineOpen_ records this so that Say and EndLine first move down before printing other text.
 */
#include "tools/lines/LineMonitor.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace lines {

const char* const kKeys =
    "Keys: d DTR on/off, r RTS on/off, p pulse DTR (one selector step), c adapter check, q quit.";

namespace {

std::string Level(const char* name, bool on) { return std::string(name) + (on ? " on " : " off"); }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool Is(const std::string& word, const char* shortName, const char* longName) {
  return word == shortName || word == longName;
}

}  // namespace

// The home marker needs both DSR and DCD on, while the probe contact needs CTS alone. For example,
// inputs of CTS only end the line with " | probe contact".
std::string FormatLines(const LineState& s) {
  using namespace tester;
  // Kept under 80 columns: the in-place view cannot redraw a wrapped line.
  std::string text = Level("DTR", s.dtr) + " " + Level("RTS", s.rts) + " | " +
                     Level("CTS", s.inputs & kCTS) + " " + Level("DSR", s.inputs & kDSR) + " " +
                     Level("DCD", s.inputs & kDCD) + " " + Level("RING", s.inputs & kRING);
  const bool home = (s.inputs & kDSR) && (s.inputs & kDCD);
  const bool probe = (s.inputs & kCTS) != 0;
  if (home || probe) text += " | ";
  if (home) text += "home marker";
  if (home && probe) text += ", ";
  if (probe) text += "probe contact";
  return text;
}

LineMonitor::LineMonitor(tester::ControlLinePort& port, std::ostream& out, bool inPlace,
                         CheckTiming timing)
    : port_(port), out_(out), inPlace_(inPlace), timing_(timing) {}

void LineMonitor::Start() {
  port_.SetDTR(false);
  port_.SetRTS(false);
  state_ = LineState{};
  state_.inputs = port_.ReadSignals();
}

void LineMonitor::Poll() {
  const tester::ModemSignals inputs = port_.ReadSignals();
  if (inputs == state_.inputs) return;
  state_.inputs = inputs;
  Show();
}

// The line is lowercased first, and at most three words are read. For d and r, a level other than
// on/off/1/0, or any third word, is an error. With no level given, the output is switched over
// from state_. The error and unknown-command paths redraw without rereading the inputs.
LineMonitor::Outcome LineMonitor::Command(const std::string& line) {
  std::istringstream words(Lower(line));
  std::string word, level, extra;
  words >> word >> level >> extra;
  if (word.empty()) return Outcome::kGoOn;

  const bool isDTR = Is(word, "d", "dtr");
  if (isDTR || Is(word, "r", "rts")) {
    bool& current = isDTR ? state_.dtr : state_.rts;
    bool on = !current;
    if (level == "on" || level == "1") {
      on = true;
    } else if (level == "off" || level == "0") {
      on = false;
    } else if (!level.empty() || !extra.empty()) {
      Say("'" + line + "': say on or off, or nothing to switch it over.");
      Show();
      return Outcome::kGoOn;
    }
    if (isDTR) {
      port_.SetDTR(on);
    } else {
      port_.SetRTS(on);
    }
    current = on;
  } else if (Is(word, "p", "pulse")) {
    // One selector step, as the tester takes it: DTR off, then on.
    port_.SetDTR(false);
    // After a pulse, state_.dtr is true whatever it was before.
    port_.SetDTR(true);
    state_.dtr = true;
  } else if (Is(word, "c", "check")) {
    EndLine();
    for (const std::string& text : DescribeReport(CheckAdapter(port_, timing_))) Say(text);
    // CheckAdapter leaves both outputs off, so the levels the monitor had set are put back here.
    port_.SetDTR(state_.dtr);
    port_.SetRTS(state_.rts);
  } else if (Is(word, "q", "quit") || word == "exit") {
    EndLine();
    return Outcome::kQuit;
  } else if (Is(word, "h", "help") || word == "?") {
    Say(kKeys);
  } else {
    Say("Unknown command '" + line + "'. " + kKeys);
    Show();
    return Outcome::kGoOn;
  }
  // Changing an output can change the looped inputs, so they are read again before the redraw.
  state_.inputs = port_.ReadSignals();
  Show();
  return Outcome::kGoOn;
}

void LineMonitor::Show() {
  if (inPlace_) {
    // '\r' returns to the start of the line, and "\033[K" clears the rest of it, so a shorter text
    // leaves no old characters behind.
    out_ << '\r' << FormatLines(state_) << "\033[K" << std::flush;
    lineOpen_ = true;
  } else {
    out_ << FormatLines(state_) << std::endl;
  }
}

void LineMonitor::Say(const std::string& text) {
  EndLine();
  out_ << text << std::endl;
}

void LineMonitor::EndLine() {
  if (!lineOpen_) return;
  out_ << '\n' << std::flush;
  lineOpen_ = false;
}

}  // namespace lines
