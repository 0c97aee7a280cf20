#pragma once

// The live view of one open port: the outputs as the monitor set them, the
// inputs as last read, and the operator's commands. The terminal is main()'s
// business; this part writes whole lines to a stream, so it runs against the
// simulated box in tests.

#include <ostream>
#include <string>

#include "tools/lines/AdapterCheck.h"

namespace lines {

struct LineState {
  bool dtr = false;
  bool rts = false;
  tester::ModemSignals inputs = 0;
};

// "DTR off RTS on  | CTS on  DSR off DCD off RING off | probe contact": the
// levels, and what the tester box would make of the inputs.
std::string FormatLines(const LineState& state);

extern const char* const kKeys;

class LineMonitor {
 public:
  // `inPlace`: the line view is redrawn on one terminal line instead of a
  // new line for every change.
  LineMonitor(tester::ControlLinePort& port, std::ostream& out, bool inPlace,
              CheckTiming timing = {});

  // Takes both outputs to off, so that what is shown is known, and takes the
  // first reading. Throws EComPort when the port has no modem lines.
  void Start();
  // Draws the lines as they stand.
  void Show();
  // Reads the inputs and redraws when they changed. Throws EComPort when the
  // port stops answering.
  void Poll();

  enum class Outcome { kGoOn, kQuit };
  // One command: d[tr] [on|off], r[ts] [on|off], p[ulse], c[heck], q[uit],
  // h[elp]; case does not matter. Port failures are thrown.
  Outcome Command(const std::string& line);

  const LineState& State() const { return state_; }

  // Ends the in-place line before something else is printed below it.
  void EndLine();

 private:
  void Say(const std::string& text);

  tester::ControlLinePort& port_;
  std::ostream& out_;
  bool inPlace_;
  CheckTiming timing_;
  LineState state_;
  bool lineOpen_ = false;
};

}  // namespace lines
