/*
 * Sets DTR and RTS to each of four settings, reads the three looped-back inputs after each one,
 * and sorts each input by which output it followed. The report's verdicts and its printed lines
 * are all derived from those three sortings. CheckAdapter polls each setting until the inputs
 * match what a correct plug would give, or until the settle time runs out. Classify compares an
 * input's four readings with the DTR and RTS columns of the settings. InputVerdict and the
 * AdapterReport methods then decide which lines are proven, and DescribeReport ends with one
 * result line.
 */
#include "tools/lines/AdapterCheck.h"

#include <array>
#include <thread>

namespace lines {

namespace {

struct Setting {
  bool dtr;
  bool rts;
};

// Each output alone, both and none: enough to tell an input that follows its
// own output from one that follows the other, or none.
constexpr std::array<Setting, 4> kSettings{
    {{false, false}, {true, false}, {false, true}, {true, true}}};

// Only these bits are compared with Expected. RING is left out, so a ringing line does not keep
// each setting waiting until its deadline.
constexpr tester::ModemSignals kLooped = tester::kCTS | tester::kDSR | tester::kDCD;

// What a correctly wired plug gives for one setting: {true, false} gives DSR and DCD, and {false,
// true} gives CTS.
tester::ModemSignals Expected(const Setting& s) {
  tester::ModemSignals expected = 0;
  if (s.dtr) expected |= tester::kDSR | tester::kDCD;
  if (s.rts) expected |= tester::kCTS;
  return expected;
}

// seen[i] is the input's level at kSettings[i]. Example: DSR read {false, false, true, true}
// matches the RTS column, so with ownIsDTR it is kOtherOutput. The two columns differ, so both can
// never match at once. Each column has an on entry, so all-off or all-on can only be reached when
// neither column matched.
Follows Classify(const std::array<bool, 4>& seen, bool ownIsDTR) {
  bool followsDTR = true, followsRTS = true, anyOn = false, allOn = true;
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    followsDTR = followsDTR && seen[i] == kSettings[i].dtr;
    followsRTS = followsRTS && seen[i] == kSettings[i].rts;
    anyOn = anyOn || seen[i];
    allOn = allOn && seen[i];
  }
  if (ownIsDTR ? followsDTR : followsRTS) return Follows::kItsOutput;
  if (ownIsDTR ? followsRTS : followsDTR) return Follows::kOtherOutput;
  if (!anyOn) return Follows::kNeverOn;
  if (allOn) return Follows::kAlwaysOn;
  return Follows::kNeither;
}

// An input that followed either output proves that a signal got through it. A never-on input is
// blamed on itself only when another input has already proven its output; otherwise either could
// be at fault, and it stays unproven.
Verdict InputVerdict(Follows f, Verdict ownOutput) {
  switch (f) {
    case Follows::kItsOutput:
    case Follows::kOtherOutput:
      return Verdict::kCarried;
    case Follows::kAlwaysOn:
      return Verdict::kHeldOn;
    case Follows::kNeverOn:
      return ownOutput == Verdict::kCarried ? Verdict::kNotCarried : Verdict::kNotSeen;
    case Follows::kNeither:
      break;
  }
  return Verdict::kNotSeen;
}

const char* VerdictText(Verdict v) {
  switch (v) {
    case Verdict::kCarried:
      return "carried";
    case Verdict::kNotCarried:
      return "NOT carried";
    case Verdict::kHeldOn:
      return "NOT carried (held on)";
    case Verdict::kNotSeen:
      break;
  }
  return "not seen";
}

// v matters only for kNeverOn, where it tells whether the output was shown to work by another
// input.
std::string InputLine(const char* name, Follows f, Verdict v, const char* own, const char* other) {
  std::string text = std::string("  ") + name + "  ";
  switch (f) {
    case Follows::kItsOutput:
      return text + "follows " + own + ": carried";
    case Follows::kOtherOutput:
      return text + "follows " + other + ", not " + own + ": carried, but the plug joins it to " +
             other;
    case Follows::kNeverOn:
      if (v == Verdict::kNotCarried)
        return text + "never came on, though " + own + " works: the adapter does not carry " +
               name + " (or the plug lacks " + own + " to " + name + ")";
      return text + "never came on: the adapter lacks " + own + " or " + name +
             ", or the plug lacks " + own + " to " + name;
    case Follows::kAlwaysOn:
      return text + "always on: the adapter holds it on and does not carry " + name;
    case Follows::kNeither:
      break;
  }
  return text + "changed with neither DTR nor RTS: a loose contact in the plug?";
}

}  // namespace

// CTS following its other output means CTS followed DTR, so that proves DTR too.
Verdict AdapterReport::DTR() const {
  const bool seen =
      dsr == Follows::kItsOutput || dcd == Follows::kItsOutput || cts == Follows::kOtherOutput;
  return seen ? Verdict::kCarried : Verdict::kNotSeen;
}

Verdict AdapterReport::RTS() const {
  const bool seen =
      cts == Follows::kItsOutput || dsr == Follows::kOtherOutput || dcd == Follows::kOtherOutput;
  return seen ? Verdict::kCarried : Verdict::kNotSeen;
}

// DSR and DCD are judged against DTR, and CTS against RTS, the links the plug is meant to have.
Verdict AdapterReport::DSR() const { return InputVerdict(dsr, DTR()); }
Verdict AdapterReport::DCD() const { return InputVerdict(dcd, DTR()); }
Verdict AdapterReport::CTS() const { return InputVerdict(cts, RTS()); }

// Stricter than the verdicts: an input that follows the other output counts as carried, but it
// fails here.
bool AdapterReport::BoxReady() const {
  return dsr == Follows::kItsOutput && dcd == Follows::kItsOutput && cts == Follows::kItsOutput;
}

// The deadline restarts for each setting. The last reading is kept even when the deadline passed,
// so a slow or wrong input shows up in its sorting. With a settle of zero, each setting is read
// once.
AdapterReport CheckAdapter(tester::ControlLinePort& port, const CheckTiming& timing) {
  std::array<bool, 4> dsr{}, dcd{}, cts{};
  AdapterReport report;
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    port.SetDTR(kSettings[i].dtr);
    port.SetRTS(kSettings[i].rts);
    const auto deadline = std::chrono::steady_clock::now() + timing.settle;
    tester::ModemSignals signals = port.ReadSignals();
    while ((signals & kLooped) != Expected(kSettings[i]) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(timing.poll);
      signals = port.ReadSignals();
    }
    dsr[i] = (signals & tester::kDSR) != 0;
    dcd[i] = (signals & tester::kDCD) != 0;
    cts[i] = (signals & tester::kCTS) != 0;
    // RING is noted if it was on at any setting's final reading.
    report.ringSeen = report.ringSeen || (signals & tester::kRING) != 0;
  }
  // Both outputs are left off whatever they were before; the caller restores its own levels.
  port.SetDTR(false);
  port.SetRTS(false);
  report.dsr = Classify(dsr, true);
  report.dcd = Classify(dcd, true);
  report.cts = Classify(cts, false);
  return report;
}

std::vector<std::string> DescribeReport(const AdapterReport& r) {
  std::vector<std::string> out;
  out.push_back("Adapter check with a loopback plug (DTR to DSR and DCD, RTS to CTS):");
  out.push_back(InputLine("DSR", r.dsr, r.DSR(), "DTR", "RTS"));
  out.push_back(InputLine("DCD", r.dcd, r.DCD(), "DTR", "RTS"));
  out.push_back(InputLine("CTS", r.cts, r.CTS(), "RTS", "DTR"));
  out.push_back(std::string("  RING not used by the tester box (") +
                (r.ringSeen ? "it came on" : "it stayed off") + ")");
  out.push_back(std::string("  Lines: DTR ") + VerdictText(r.DTR()) + ", RTS " +
                VerdictText(r.RTS()) + ", DSR " + VerdictText(r.DSR()) + ", DCD " +
                VerdictText(r.DCD()) + ", CTS " + VerdictText(r.CTS()));

  if (r.BoxReady()) {
    out.push_back("Result: this adapter carries every line the tester box needs.");
    return out;
  }
  // All three inputs never came on, so nothing came back through the plug at all.
  if (r.dsr == Follows::kNeverOn && r.dcd == Follows::kNeverOn && r.cts == Follows::kNeverOn) {
    out.push_back(
        "Result: nothing came back. Is the loopback plug in? If it is, this adapter carries "
        "none of the modem lines and cannot drive the tester box.");
    return out;
  }
  std::string faulty;
  bool plugWiring = false;
  // Gathers every input that did not follow its own output, comma-separated, and notes whether any
  // followed the other output instead.
  for (const auto& [name, f] : {std::pair{"DSR", r.dsr}, {"DCD", r.dcd}, {"CTS", r.cts}}) {
    if (f == Follows::kItsOutput) continue;
    faulty += faulty.empty() ? name : std::string(", ") + name;
    plugWiring = plugWiring || f == Follows::kOtherOutput;
  }
  std::string result = "Result: the tester box will not work through this adapter: " + faulty +
                       (faulty.size() > 3 ? " do" : " does") + " not follow as the box needs.";
  if (plugWiring) result += " Check the plug's wiring first.";
  out.push_back(result);
  return out;
}

}  // namespace lines
