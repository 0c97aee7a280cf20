// The program's real port component and media player over the system seams
// of their Win32 back ends, with the simulated box behind them: every system
// call of a start-up and three showings fails in turn, first the serial
// back end's, then the media layer's. Each time the program must end in the
// state that the call's place in the life calls for, with the port released.

#include <cstdio>
#include <map>

#include "platform/media/win32/Calls_win.h"
#include "platform/serial/EComPort.h"
#include "platform/win32/Text_win.h"
#include "portlines/ComPortLines.h"
#include "tester/Scan.h"
#include "tests/robust/LifeEnds.h"
#include "tests/robust/win32/Box_win.h"
#include "tests/support/Files.h"
#include "tests/support/SoundBytes.h"
#include "tests/support/WindowFixture.h"
#include "tests/support/WorkingDir.h"

namespace {

namespace msg = serial::comport_messages;
using sim::PortKind;

constexpr const char* kBoxPort = "COM4";
constexpr unsigned kContacts = 3;
constexpr unsigned kSoundMs = 850;  // what the media layer of our own tells

// Where the life stands when a system call is made, as the dry run marks it.
struct Milestones {
  std::size_t listEnd = 0;    // last call of the first port list
  std::size_t boxSelect = 0;  // first call on the box's port
  std::size_t firstHome = 0;  // the reading that shows the box answers
  std::size_t createEnd = 0;  // last call of the window's creation
  // The calls after CreateFileW in the first opening of the box's port.
  std::size_t openChecksFrom = 0, openChecksTo = 0;
  std::size_t runEnd = 0;  // last call before the window is taken down
  std::vector<std::string> calls;
};

// The program's own port component, with what the sweep needs noted on the way.
class WatchedPort final : public tester::ControlLinePort {
 public:
  struct Notes {
    Milestones* marks = nullptr;  // filled in on the dry run only
    bool destroyed = false;
    std::string finalCloseError;
  };

  WatchedPort(Win32Box& system, Notes& notes) : system_(system), notes_(notes) {}
  ~WatchedPort() override {
    if (notes_.marks) notes_.marks->runEnd = system_.calls.size();
    // What the component's own destructor does, with the failure kept.
    try {
      lines_.Close();
    } catch (const std::exception& e) {
      notes_.finalCloseError = e.what();
    }
    notes_.destroyed = true;
  }

  bool Connected() { return lines_.Port().Connected(); }

  void ListPorts(std::vector<std::string>& names) override {
    lines_.ListPorts(names);
    if (notes_.marks && notes_.marks->listEnd == 0) notes_.marks->listEnd = system_.calls.size();
  }
  void SelectPort(const std::string& name) override {
    if (notes_.marks && name == kBoxPort && notes_.marks->boxSelect == 0)
      notes_.marks->boxSelect = system_.calls.size() + 1;
    lines_.SelectPort(name);
  }
  void Open() override {
    const std::size_t before = system_.calls.size();
    lines_.Open();
    if (notes_.marks && notes_.marks->boxSelect != 0 && notes_.marks->openChecksFrom == 0) {
      notes_.marks->openChecksFrom = before + 2;
      notes_.marks->openChecksTo = system_.calls.size();
    }
  }
  void Close() override { lines_.Close(); }
  void SetDTR(bool on) override { lines_.SetDTR(on); }
  void SetRTS(bool on) override { lines_.SetRTS(on); }
  tester::ModemSignals ReadSignals() override {
    const tester::ModemSignals s = lines_.ReadSignals();
    // The DCD reading that follows the first DSR at home ends the search.
    if (notes_.marks && notes_.marks->firstHome == 0 && (s & tester::kDSR))
      notes_.marks->firstHome = system_.calls.size() + 1;
    return s;
  }

 private:
  Win32Box& system_;
  Notes& notes_;
  portlines::ComPortLines lines_;
};

// A media layer of our own: every command counted, any one made to fail;
// it tells every sound's length as kSoundMs.
struct SweptMci {
  std::vector<UINT> commands;
  std::size_t failing = 0;
  int openDevices = 0;

  SweptMci() {
    current = this;
    media::SetMciSendCommand(Send);
  }
  ~SweptMci() {
    media::SetMciSendCommand(nullptr);
    current = nullptr;
  }

  static inline SweptMci* current = nullptr;
  static MCIERROR WINAPI Send(MCIDEVICEID, UINT message, DWORD_PTR, DWORD_PTR p) {
    current->commands.push_back(message);
    if (message == MCI_CLOSE) --current->openDevices;
    if (current->commands.size() == current->failing) return MCIERR_INVALID_FILE;
    if (message == MCI_OPEN) {
      reinterpret_cast<MCI_OPEN_PARMSW*>(p)->wDeviceID = 7;
      ++current->openDevices;
    }
    if (message == MCI_STATUS) reinterpret_cast<MCI_STATUS_PARMS*>(p)->dwReturn = kSoundMs;
    return 0;
  }
};

// What one life showed.
struct Life {
  std::vector<ScriptedDialogs::Shown> errors;
  std::size_t questions = 0;
  bool portClosedAtQuestion = true;
  std::string captionAtError;
  bool timerArmedAtError = false;
  std::size_t callsAtError = 0, callsAtEnd = 0;
  std::vector<unsigned> sleeps;
  std::string finalTitle, lines;
  int openHandles = 0, openSoundDevices = 0;
  std::vector<UINT> soundCommands;
  WatchedPort::Notes port;
};

enum class Seam { Serial, Media };

// One whole run of the program: a busy port, the box, a silent port; the
// probe on wire 5, whose sound is there; OK to a retry question; the exit
// control pressed during the third showing; any error box answered by a
// close request, the only way to end the program after it.
Life LiveOnce(Seam seam, std::size_t k, Milestones* marks) {
  SimulatedProgram program("robust_win_tests");
  program.box.SetPorts(
      {{"COM3", PortKind::Busy}, {kBoxPort, PortKind::Box}, {"COM6", PortKind::Silent}});
  program.box.SetProbe(5);
  Win32Box system(program.box);
  SweptMci mci;
  if (seam == Seam::Serial) system.failingCall = k;
  if (seam == Seam::Media) mci.failing = k;

  Life life;
  life.port.marks = marks;
  program.dialogs.answers = {MessageAnswer::Ok};
  WatchedPort* port = nullptr;
  program.dialogs.onAsk = [&] { life.portClosedAtQuestion = !port->Connected(); };
  program.dialogs.onError = [&] {
    life.captionAtError = Form1->Caption();
    life.timerArmedAtError = Form1->Timer1->Enabled();
    life.callsAtError = system.calls.size();
    PostCloseRequest(Form1);
  };
  program.clock.onSleep = [&](unsigned) {
    if (program.clock.sleeps.size() == kContacts) PostClick(Form1->Panel5.get());
  };
  system.onCall = [&] {
    if (system.calls.size() > 100'000) {
      ADD_FAILURE() << "the life did not end";
      program.state.ExitRequested = true;
    }
  };

  auto owned = std::make_unique<WatchedPort>(system, life.port);
  port = owned.get();
  TForm1* form = program.Create(std::move(owned));
  if (marks) marks->createEnd = system.calls.size();
  life.finalTitle = form->Caption();
  // The start timer's 200 ms are real time; a hundred lives need not wait them.
  form->Timer1->SetInterval(1);
  program.Run();

  life.errors = program.dialogs.errors;
  life.questions = program.dialogs.questions.size();
  life.sleeps = program.clock.sleeps;
  life.callsAtEnd = system.calls.size();
  life.lines = program.box.LineLevels();
  life.openHandles = system.openHandles;
  life.openSoundDevices = mci.openDevices;
  life.soundCommands = mci.commands;
  if (marks) marks->calls = system.calls;
  return life;
}

// The error box's text for a failing serial call.
std::string TextOf(const std::string& call) {
  if (call.rfind("Reg", 0) == 0) return std::string(msg::kRegistry) + ".";
  if (call == "GetCommModemStatus") return std::string(msg::kModemStatus) + ".";
  if (call == "PurgeComm") return std::string(msg::kPurge) + ".";
  return std::string(msg::kEscape) + ".";
}

std::string SystemText(MCIERROR error) {
  wchar_t text[MAXERRORLENGTH] = {};
  ::mciGetErrorStringW(error, text, MAXERRORLENGTH);
  return app::ErrorBoxText(wintext::Utf8(text));
}

struct Expectation {
  Expect state;
  std::string text;  // the error box's, or what the final close raises
};

Expectation ExpectedOfSerial(std::size_t k, const Milestones& m) {
  const std::string& call = m.calls.at(k - 1);
  if (k <= m.listEnd) return {Expect::StartupErrorBox, TextOf(call)};
  if (k < m.boxSelect) return {Expect::Unnoticed, ""};  // the busy port's
  // What the opening asks of the port beyond CreateFileW tells only whether
  // the driver has modem lines at all; any other failure is the line calls'.
  if (k >= m.openChecksFrom && k <= m.openChecksTo) return {Expect::Unnoticed, ""};
  if (k <= m.firstHome) return {Expect::RetryFindsIt, ""};
  if (k <= m.createEnd) return {Expect::StartupErrorBox, TextOf(call)};  // the count has no guard
  if (k <= m.runEnd) return {Expect::ScanErrorBox, TextOf(call)};
  if (call == "CloseHandle") return {Expect::Unnoticed, ""};  // nothing is left to tell
  std::string raised = TextOf(call);
  raised.pop_back();
  return {Expect::FinalCloseFails, raised};
}

void ExpectLife(const Life& life, const Expectation& expect, const std::vector<unsigned>& sleeps,
                std::size_t closeCalls) {
  const std::string countTitle = unit1::CountCaption(12);
  // Whatever failed, the window came down and let go of the port and the sound.
  ASSERT_TRUE(life.port.destroyed);
  EXPECT_EQ(life.openHandles, 0);
  EXPECT_EQ(life.openSoundDevices, 0);
  EXPECT_TRUE(life.portClosedAtQuestion);
  switch (expect.state) {
    case Expect::Unnoticed:
    case Expect::RetryFindsIt:
    case Expect::FinalCloseFails:
      EXPECT_TRUE(life.errors.empty());
      EXPECT_EQ(life.questions, expect.state == Expect::RetryFindsIt ? 1u : 0u);
      EXPECT_EQ(life.finalTitle, countTitle);
      EXPECT_EQ(life.sleeps, sleeps);
      break;
    case Expect::StartupErrorBox:
      ASSERT_EQ(life.errors.size(), 1u);
      EXPECT_EQ(life.errors[0].text, expect.text);
      EXPECT_FALSE(life.errors[0].windowVisible);
      EXPECT_EQ(life.captionAtError, unit1::kStoredCaption);
      EXPECT_FALSE(life.timerArmedAtError);
      EXPECT_EQ(life.questions, 0u);
      EXPECT_TRUE(life.sleeps.empty());
      break;
    case Expect::ScanErrorBox:
      ASSERT_EQ(life.errors.size(), 1u);
      EXPECT_EQ(life.errors[0].text, expect.text);
      EXPECT_TRUE(life.errors[0].windowVisible);
      EXPECT_EQ(life.captionAtError, countTitle);
      EXPECT_FALSE(life.timerArmedAtError);
      // The scan is over: the only calls after the failure are the final close's.
      EXPECT_EQ(life.callsAtEnd, life.callsAtError + closeCalls);
      break;
    case Expect::BoxGone:  // this sweep pulls no adapter out
      ADD_FAILURE() << Name(expect.state);
      break;
  }
  EXPECT_EQ(life.port.finalCloseError,
            expect.state == Expect::FinalCloseFails ? expect.text : std::string());
  // A failed final close leaves the lines as they were.
  if (expect.state != Expect::FinalCloseFails) {
    EXPECT_EQ(life.lines, "DTR off, RTS off");
  }
}

class FaultSweepWin : public ::testing::Test {
 protected:
  FaultSweepWin() { WriteBytes("5.wav", WavBytes(1, 8000, 6800, 6800 * 2)); }
  WorkingDir dir_;
};

TEST_F(FaultSweepWin, EverySerialCallOfAStartAndThreeShowingsFailsInTurn) {
  Milestones m;
  const Life dry = LiveOnce(Seam::Serial, 0, &m);
  ASSERT_TRUE(dry.errors.empty());
  ASSERT_EQ(dry.sleeps, std::vector<unsigned>(kContacts, kSoundMs));
  ASSERT_GT(m.listEnd, 1u);
  ASSERT_GT(m.boxSelect, m.listEnd + 1);  // the busy port's open between them
  ASSERT_GT(m.firstHome, m.boxSelect);
  ASSERT_GT(m.createEnd, m.firstHome);
  ASSERT_GT(m.runEnd, m.createEnd);
  ASSERT_GT(m.calls.size(), m.runEnd);  // the close at the end
  const std::size_t closeCalls = m.calls.size() - m.runEnd;

  std::map<Expect, unsigned> seen;
  for (std::size_t k = 1; k <= m.calls.size(); ++k) {
    const Expectation expect = ExpectedOfSerial(k, m);
    SCOPED_TRACE("call " + std::to_string(k) + " of " + std::to_string(m.calls.size()) + " (" +
                 m.calls[k - 1] + "): " + Name(expect.state));
    ++seen[expect.state];
    ExpectLife(LiveOnce(Seam::Serial, k, nullptr), expect, dry.sleeps, closeCalls);
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(seen.size(), 5u);  // every state of the table was reached
  std::printf("%zu serial calls a life failed in turn\n", m.calls.size());
}

TEST_F(FaultSweepWin, EveryMediaCommandOfThreeShowingsFailsInTurn) {
  Milestones m;
  const Life dry = LiveOnce(Seam::Media, 0, &m);
  ASSERT_TRUE(dry.errors.empty());
  const std::size_t closeCalls = m.calls.size() - m.runEnd;
  ASSERT_EQ(dry.sleeps, std::vector<unsigned>(kContacts, kSoundMs));
  const std::vector<UINT>& commands = dry.soundCommands;
  ASSERT_EQ(commands.size(), 5u * kContacts);  // open, time format, length, play, close
  std::size_t showing = 0;
  for (std::size_t k = 1; k <= commands.size(); ++k) {
    const UINT command = commands[k - 1];
    SCOPED_TRACE("media command " + std::to_string(k) + " (" + std::to_string(command) + ")");
    const Life life = LiveOnce(Seam::Media, k, nullptr);
    if (command == MCI_OPEN) {
      // The file cannot be played: the error box, over the number shown.
      ExpectLife(life, {Expect::ScanErrorBox, SystemText(MCIERR_INVALID_FILE)}, {}, closeCalls);
      EXPECT_EQ(life.sleeps.size(), showing);
      ++showing;
    } else {
      // A length that cannot be read is a silent showing's; the rest is not told.
      std::vector<unsigned> sleeps = dry.sleeps;
      if (command == MCI_STATUS) sleeps[showing - 1] = tester::kShowMs;
      ExpectLife(life, {Expect::Unnoticed, ""}, sleeps, closeCalls);
    }
    if (HasFatalFailure()) return;
  }
}

}  // namespace
