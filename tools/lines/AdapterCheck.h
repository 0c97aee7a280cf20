#pragma once

// The adapter check: with a loopback plug in the adapter (DTR joined to DSR
// and DCD, RTS joined to CTS) every input must follow its output. Written
// against the port interface alone, so it runs on the simulated box as well
// as on a real adapter.

#include <chrono>
#include <string>
#include <vector>

#include "tester/ControlLinePort.h"

namespace lines {

// How an input behaved over the four settings of DTR and RTS.
enum class Follows {
  kItsOutput,    // the line and its link in the plug work
  kOtherOutput,  // the line works, but the plug joins it to the other output
  kNeverOn,
  kAlwaysOn,
  kNeither,  // it changed, but with neither output
};

enum class Verdict {
  kCarried,
  kNotCarried,  // its partner is proven, so the fault is this line's
  kNotSeen,     // nothing proves or disproves it
  kHeldOn,      // an input the adapter holds on whatever comes in
};

struct AdapterReport {
  Follows dsr = Follows::kNeverOn;
  Follows dcd = Follows::kNeverOn;
  Follows cts = Follows::kNeverOn;
  bool ringSeen = false;

  Verdict DTR() const;
  Verdict RTS() const;
  Verdict DSR() const;
  Verdict DCD() const;
  Verdict CTS() const;
  // Every line the tester box relies on works through this adapter and plug.
  bool BoxReady() const;
};

struct CheckTiming {
  // USB adapters report a change of their inputs some milliseconds after the
  // output changed; each setting is read until it looks as the plug says or
  // this long has passed.
  std::chrono::milliseconds settle{250};
  std::chrono::milliseconds poll{5};
};

// Runs the check and leaves DTR and RTS off. Port failures are thrown.
AdapterReport CheckAdapter(tester::ControlLinePort& port, const CheckTiming& timing = {});

// The report as the monitor prints it, a line each.
std::vector<std::string> DescribeReport(const AdapterReport& report);

}  // namespace lines
