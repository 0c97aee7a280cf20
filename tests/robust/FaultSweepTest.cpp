// Every port call of a whole life of the program fails in turn, from the
// first call of the search to the close at the end; then the adapter is
// pulled out after each call in turn. Each time the program must be in the
// state that the call's place in the life calls for.

#include <chrono>
#include <cstdio>
#include <map>

#include "platform/media/posix/SoundDevice_posix.h"
#include "platform/serial/EComPort.h"
#include "tests/platform/media/posix/DeviceState_posix.h"
#include "tests/robust/LifeEnds.h"
#include "tests/support/ProcSelf.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/WorkingDir.h"

namespace {

namespace msg = serial::comport_messages;
using sim::Op;
using sim::PortKind;

// Where the life stands when a call is made, as the dry run marks it.
struct Milestones {
  std::uint64_t boxSelect = 0;  // the call that selects the box's port
  std::uint64_t firstHome = 0;  // the reading that shows the box answers
  std::uint64_t createEnd = 0;  // last call of the window's creation
  std::uint64_t runEnd = 0;     // last call before the window is taken down
  std::uint64_t total = 0;
  std::vector<Op> ops;  // ops[k - 1] is the k-th call
};

// The window's port: the simulated one, with what the sweep needs to see
// noted on the way, including whether its end left it released.
class WatchedPort final : public tester::ControlLinePort {
 public:
  struct Notes {
    Milestones* marks = nullptr;  // filled in on the dry run only
    bool destroyed = false;
    bool connectedAtEnd = true;
    std::string finalCloseError;
  };

  WatchedPort(sim::SimBox& box, Notes& notes) : box_(box), inner_(box), notes_(notes) {}
  ~WatchedPort() override {
    if (notes_.marks) notes_.marks->runEnd = box_.Calls();
    // What the component's own destructor does, with the failure kept.
    try {
      inner_.Close();
    } catch (const std::exception& e) {
      notes_.finalCloseError = e.what();
    }
    notes_.connectedAtEnd = inner_.Connected();
    notes_.destroyed = true;
  }

  bool Connected() const { return inner_.Connected(); }

  void ListPorts(std::vector<std::string>& names) override { inner_.ListPorts(names); }
  void SelectPort(const std::string& name) override {
    if (notes_.marks && name == kBoxPort && notes_.marks->boxSelect == 0)
      notes_.marks->boxSelect = box_.Calls() + 1;
    inner_.SelectPort(name);
  }
  void Open() override { inner_.Open(); }
  void Close() override { inner_.Close(); }
  void SetDTR(bool on) override { inner_.SetDTR(on); }
  void SetRTS(bool on) override { inner_.SetRTS(on); }
  tester::ModemSignals ReadSignals() override {
    const tester::ModemSignals s = inner_.ReadSignals();
    // The DCD reading that follows the first DSR at home ends the search.
    if (notes_.marks && notes_.marks->firstHome == 0 && (s & tester::kDSR))
      notes_.marks->firstHome = box_.Calls() + 1;
    return s;
  }

  static constexpr const char* kBoxPort = "ttyUSB0";

 private:
  sim::SimBox& box_;
  sim::SimPort inner_;
  Notes& notes_;
};

// What one life showed.
struct Life {
  std::vector<ScriptedDialogs::Shown> errors;
  std::size_t questions = 0;
  bool portClosedAtQuestion = true;
  std::string captionAtError, numberPanelAtError;
  bool timerArmedAtError = false;
  std::uint64_t callsAtError = 0, callsAtEnd = 0;
  std::vector<unsigned> sleeps;
  std::string finalTitle;
  std::string lines;
  WatchedPort::Notes port;
};

constexpr unsigned kContacts = 3;

enum class Fault { None, CallFails, PulledOutAfter };

// One whole run of the program: a busy port, the box, a silent port; the
// probe on wire 5 (whose sound is missing); OK to a retry question; the exit
// control pressed during the third showing of the wire; and any error box
// answered by a close request, the only way to end the program after it.

Life LiveOnce(Fault fault, std::uint64_t k, Milestones* marks) {
  SimulatedProgram program("robust_window_tests");
  sim::SimBox& box = program.box;
  ScriptedDialogs& dialogs = program.dialogs;
  VirtualClock& clock = program.clock;
  tester::TesterState& state = program.state;
  box.SetPorts({{"ttyACM0", PortKind::Busy},
                {WatchedPort::kBoxPort, PortKind::Box},
                {"ttyUSB1", PortKind::Silent}});
  box.SetProbe(5);
  if (fault == Fault::CallFails) box.FailCall(k);
  if (fault == Fault::PulledOutAfter) box.UnplugAfterCall(k);

  Life life;
  life.port.marks = marks;
  dialogs.answers = {MessageAnswer::Ok};
  TForm1* form = nullptr;
  WatchedPort* port = nullptr;
  dialogs.onAsk = [&] { life.portClosedAtQuestion = !port->Connected(); };
  dialogs.onError = [&] {
    life.captionAtError = Form1->Caption();
    life.numberPanelAtError = Form1->Panel2->Caption();
    life.timerArmedAtError = Form1->Timer1->Enabled();
    life.callsAtError = box.Calls();
    PostCloseRequest(Form1);
  };
  clock.onSleep = [&](unsigned) {
    if (clock.sleeps.size() == kContacts) PostClick(Form1->Panel5.get());
  };
  box.OnCall = [&](Op op) {
    if (marks) marks->ops.push_back(op);
    if (box.Calls() > 100'000) {
      ADD_FAILURE() << "the life did not end";
      state.ExitRequested = true;
    }
  };

  auto owned = std::make_unique<WatchedPort>(box, life.port);
  port = owned.get();
  form = program.Create(std::move(owned));
  if (marks) marks->createEnd = box.Calls();
  life.finalTitle = form->Caption();
  // The start timer's 200 ms are real time; two hundred lives need not wait them.
  form->Timer1->SetInterval(1);
  program.Run();

  life.errors = dialogs.errors;
  life.questions = dialogs.questions.size();
  life.sleeps = clock.sleeps;
  life.callsAtEnd = box.Calls();
  life.lines = box.LineLevels();
  if (marks) marks->total = box.Calls();
  return life;
}

std::string TextOf(Op op) {
  switch (op) {
    case Op::List:
      return std::string(msg::kRegistry) + ".";
    case Op::Select:
      return std::string(msg::kPortOpen) + ".";
    case Op::Open:
      return std::string(msg::kNoSuchPort) + ".";
    case Op::Read:
      return std::string(msg::kModemStatus) + ".";
    default:
      return std::string(msg::kEscape) + ".";
  }
}

struct Expectation {
  Expect state;
  Op failing = Op::List;  // the call whose failure the error box tells
  bool finalCloseFails = false;
};

Expectation Expected(Fault fault, std::uint64_t k, const Milestones& m) {
  const auto op = [&](std::uint64_t call) { return m.ops.at(call - 1); };
  if (fault == Fault::CallFails) {
    if (k == 1) return {Expect::StartupErrorBox, op(k)};  // the port list
    if (k < m.boxSelect) return {Expect::Unnoticed};      // the busy port's
    if (k <= m.firstHome) return {Expect::RetryFindsIt};
    if (k <= m.createEnd) return {Expect::StartupErrorBox, op(k)};  // the count has no guard
    if (k <= m.runEnd) return {Expect::ScanErrorBox, op(k)};
    return {Expect::FinalCloseFails, Op::Close, true};
  }
  // Pulled out: the next call on the box's port fails, and so does every one after.
  if (k <= m.boxSelect) return {Expect::BoxGone};  // not opened yet: it is simply not there
  if (k < m.firstHome) return {Expect::StartupErrorBox, Op::Close};  // the guard's close
  // From here on the port is open until the end, and the close at the end
  // fails on the missing adapter as well.
  if (k < m.createEnd) return {Expect::StartupErrorBox, op(k + 1), true};
  if (k < m.runEnd) return {Expect::ScanErrorBox, op(k + 1), true};
  if (k == m.runEnd) return {Expect::FinalCloseFails, Op::Close, true};
  return {Expect::Unnoticed};
}

// What the process holds, with the sound device told to rest (as the next
// life's start tells it) and its output closed: a device still opening or
// closing at a life's end holds its output's thread for a moment, which is
// no leak.
ProcessHoldings HoldingsAtRest() {
  media::RestSoundDevice();
  DeviceComesTo(media::SoundDeviceState::kResting, std::chrono::seconds(30));
  return ReadProcessHoldings();
}

class FaultSweep : public ::testing::Test {
 protected:
  WorkingDir dir_;  // no 5.wav here: each showing is the 400 ms notice
};

TEST_F(FaultSweep, EveryPortCallOfTheWholeLifeFailsInTurn) {
  Milestones m;
  const Life dry = LiveOnce(Fault::None, 0, &m);
  ASSERT_TRUE(dry.errors.empty());
  ASSERT_EQ(dry.sleeps.size(), kContacts);
  ASSERT_GT(m.boxSelect, 1u);
  ASSERT_GT(m.firstHome, m.boxSelect);
  ASSERT_GT(m.createEnd, m.firstHome);
  ASSERT_GT(m.runEnd, m.createEnd);
  ASSERT_EQ(m.total, m.runEnd + 1);  // the close at the end
  // The audio device opens once, on a thread of its own that then ends; what
  // the process holds is counted once that is over and a whole life later.
  ASSERT_NE(media::WaitForSoundDevice(std::chrono::seconds(30)),
            media::SoundDeviceState::kStarting);
  ASSERT_TRUE(LiveOnce(Fault::None, 0, nullptr).errors.empty());
  const ProcessHoldings before = HoldingsAtRest();
  const std::string countTitle = unit1::CountCaption(12);

  std::map<Expect, unsigned> seen;
  std::uint64_t lives = 0;
  for (Fault fault : {Fault::CallFails, Fault::PulledOutAfter}) {
    for (std::uint64_t k = 1; k <= m.total; ++k) {
      const Expectation expect = Expected(fault, k, m);
      SCOPED_TRACE(std::string(fault == Fault::CallFails ? "call " : "pulled out after call ") +
                   std::to_string(k) + " of " + std::to_string(m.total) + ": " +
                   Name(expect.state));
      ++seen[expect.state];
      ++lives;
      const Life life = LiveOnce(fault, k, nullptr);

      // Whatever failed, the window came down and let go of the port.
      ASSERT_TRUE(life.port.destroyed);
      EXPECT_FALSE(life.port.connectedAtEnd);
      EXPECT_TRUE(life.portClosedAtQuestion);
      const ProcessHoldings after = HoldingsAtRest();
      EXPECT_EQ(after.descriptors, before.descriptors) << DescribeDescriptors();
      EXPECT_LE(after.threads, before.threads);

      switch (expect.state) {
        case Expect::Unnoticed:
        case Expect::RetryFindsIt:
        case Expect::FinalCloseFails:
          EXPECT_TRUE(life.errors.empty());
          EXPECT_EQ(life.questions, expect.state == Expect::RetryFindsIt ? 1u : 0u);
          EXPECT_EQ(life.finalTitle, countTitle);
          EXPECT_EQ(life.sleeps, std::vector<unsigned>(kContacts, 400));
          break;
        case Expect::BoxGone:
          EXPECT_TRUE(life.errors.empty());
          EXPECT_EQ(life.questions, 2u);  // OK, then Cancel
          EXPECT_EQ(life.finalTitle, unit1::kStoredCaption);
          EXPECT_TRUE(life.sleeps.empty());
          break;
        case Expect::StartupErrorBox:
          ASSERT_EQ(life.errors.size(), 1u);
          EXPECT_EQ(life.errors[0].text, TextOf(expect.failing));
          EXPECT_FALSE(life.errors[0].windowVisible);
          EXPECT_EQ(life.captionAtError, unit1::kStoredCaption);
          EXPECT_EQ(life.numberPanelAtError, "57");
          EXPECT_FALSE(life.timerArmedAtError);
          EXPECT_EQ(life.questions, 0u);
          EXPECT_TRUE(life.sleeps.empty());
          break;
        case Expect::ScanErrorBox:
          ASSERT_EQ(life.errors.size(), 1u);
          EXPECT_EQ(life.errors[0].text, TextOf(expect.failing));
          EXPECT_TRUE(life.errors[0].windowVisible);
          EXPECT_EQ(life.captionAtError, countTitle);
          EXPECT_FALSE(life.timerArmedAtError);
          // The scan is over: the only call after the failure is the final close.
          EXPECT_EQ(life.callsAtEnd, life.callsAtError + 1);
          break;
      }
      EXPECT_EQ(life.port.finalCloseError, expect.finalCloseFails ? msg::kEscape : "");
      // A failed final close cleared nothing; the simulated adapter has no
      // kernel below it that drops the lines at the last close.
      if (fault == Fault::PulledOutAfter || !expect.finalCloseFails) {
        EXPECT_EQ(life.lines, "DTR off, RTS off");
      }
      if (HasFatalFailure()) return;
    }
  }
  // Every state of the table was reached.
  EXPECT_EQ(seen.size(), 6u);
  std::string figures;
  for (const auto& [e, n] : seen) figures += std::string(Name(e)) + ": " + std::to_string(n) + "; ";
  std::printf("lives with a fault: %llu over %llu calls a life; %s\n",
              static_cast<unsigned long long>(lives), static_cast<unsigned long long>(m.total),
              figures.c_str());
}

}  // namespace
