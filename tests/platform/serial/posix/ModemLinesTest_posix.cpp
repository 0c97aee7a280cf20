// Modem lines through the syscall seam, on a fake device that answers the
// TIOCM* requests as a real UART would.

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "SerialTestSupport_posix.h"
#include "platform/serial/TBComPort.h"

namespace {

using namespace serial_test;
namespace msg = comport_messages;
using Kind = SyscallRecorder::Kind;
using Mode = SyscallRecorder::Mode;
using Call = SyscallRecorder::Call;

// One raising or clearing of a single output line. `request` is TIOCMBIS or TIOCMBIC, and `bits`
// is the one line's mask, sent as the ioctl's value.
struct SetCase {
  const char* label;
  bool dtr;  // else RTS
  bool on;
  unsigned long request;
  int bits;
};

void PrintTo(const SetCase& c, std::ostream* out) { *out << c.label; }

// Uses the FakeUart fixture from serial_test, whose port is open and whose record is clear,
// crossed with each SetCase.
class FakeUartSet : public FakeUart, public testing::WithParamInterface<SetCase> {};

// Each case starts with the lines opposite to the wanted state, so the one ioctl must change only
// its own line. For dtr_on, the outputs go from 0 to TIOCM_DTR, with RTS untouched. The single
// recorded call rules out reading the lines before writing them.
TEST_P(FakeUartSet, OneIoctlPerSetNeverReadModifyWrite) {
  const SetCase& c = GetParam();
  os.modem_outputs = c.on ? 0 : TIOCM_DTR | TIOCM_RTS;
  if (c.dtr)
    port.SetDTR(c.on);
  else
    port.SetRTS(c.on);
  ASSERT_EQ(os.calls().size(), 1u);
  EXPECT_EQ(os.calls()[0].kind, Kind::kIoctl);
  EXPECT_EQ(os.calls()[0].fd, fd);
  EXPECT_EQ(os.calls()[0].request, c.request);
  EXPECT_EQ(os.calls()[0].value, c.bits);
  const int other = c.dtr ? TIOCM_RTS : TIOCM_DTR;
  EXPECT_EQ(os.modem_outputs, c.on ? c.bits : other);
}

INSTANTIATE_TEST_SUITE_P(Cases, FakeUartSet,
                         testing::Values(SetCase{"dtr_on", true, true, TIOCMBIS, TIOCM_DTR},
                                         SetCase{"dtr_off", true, false, TIOCMBIC, TIOCM_DTR},
                                         SetCase{"rts_on", false, true, TIOCMBIS, TIOCM_RTS},
                                         SetCase{"rts_off", false, false, TIOCMBIC, TIOCM_RTS}),
                         [](const testing::TestParamInfo<SetCase>& info) {
                           return info.param.label;
                         });

// `tiocm` is what the fake device reports, and `expected` is the k*On mask that ModemStatus must
// build from it.
struct SignalCase {
  const char* label;
  int tiocm;
  unsigned expected;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.label; }

class FakeUartSignals : public FakeUart, public testing::WithParamInterface<SignalCase> {};

// One TIOCMGET on the open descriptor per reading.
TEST_P(FakeUartSignals, OneReadingMapsTheFourInputs) {
  os.modem_inputs = GetParam().tiocm;
  EXPECT_EQ(port.ModemStatus(), GetParam().expected);
  ASSERT_EQ(os.calls().size(), 1u);
  EXPECT_EQ(os.calls()[0].request, static_cast<unsigned long>(TIOCMGET));
  EXPECT_EQ(os.calls()[0].fd, fd);
}

// Only CTS, DSR, RNG and CAR count, and CAR becomes kRlsdOn. For example, CTS|DTR|LE yields kCtsOn
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, FakeUartSignals,
    testing::Values(SignalCase{"none", 0, 0}, SignalCase{"cts", TIOCM_CTS, kCtsOn},
                    SignalCase{"dsr", TIOCM_DSR, kDsrOn}, SignalCase{"ring", TIOCM_RNG, kRingOn},
                    SignalCase{"dcd", TIOCM_CAR, kRlsdOn},
                    SignalCase{"home", TIOCM_DSR | TIOCM_CAR, kDsrOn | kRlsdOn},
                    SignalCase{"all", TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CAR,
                               kCtsOn | kDsrOn | kRingOn | kRlsdOn},
                    SignalCase{"outputs_and_others_ignored",
                               TIOCM_DTR | TIOCM_RTS | TIOCM_LE | TIOCM_ST | TIOCM_SR, 0},
                    SignalCase{"cts_among_others", TIOCM_CTS | TIOCM_DTR | TIOCM_LE, kCtsOn}),
    [](const testing::TestParamInfo<SignalCase>& info) { return info.param.label; });

// Readings are not cached: each reflects the inputs at its own call and costs its own TIOCMGET.
TEST_F(FakeUart, EachReadingIsItsOwnCall) {
  os.modem_inputs = TIOCM_DSR;
  EXPECT_EQ(port.ModemStatus(), kDsrOn);
  os.modem_inputs = TIOCM_CTS;
  EXPECT_EQ(port.ModemStatus(), kCtsOn);
  EXPECT_EQ(os.CountIoctl(TIOCMGET), 2);
  EXPECT_EQ(os.calls().size(), 2u);
}

// The fixture's device had CLOCAL clear, so the open set it.
TEST_F(FakeUart, ClosesInOrderDtrRtsFlushExclusiveFlagClocalRelease) {
  os.modem_outputs = TIOCM_DTR | TIOCM_RTS;
  port.Close();
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(os.modem_outputs, 0);
  ASSERT_EQ(os.calls().size(), 7u);
  const auto& c = os.calls();
  EXPECT_EQ(c[0].request, static_cast<unsigned long>(TIOCMBIC));
  EXPECT_EQ(c[0].value, TIOCM_DTR);
  EXPECT_EQ(c[1].request, static_cast<unsigned long>(TIOCMBIC));
  EXPECT_EQ(c[1].value, TIOCM_RTS);
  EXPECT_EQ(c[2].request, static_cast<unsigned long>(TCFLSH));
  EXPECT_EQ(c[2].value, TCIOFLUSH);
  EXPECT_EQ(c[3].request, static_cast<unsigned long>(TIOCNXCL));
  EXPECT_EQ(c[4].kind, Kind::kTcgetattr);
  EXPECT_EQ(c[5].kind, Kind::kTcsetattr);
  EXPECT_EQ(static_cast<tcflag_t>(c[5].value), SyscallRecorder::FreshSettings().c_cflag);
  EXPECT_EQ(c[6].kind, Kind::kClose);
  for (const Call& call : c) EXPECT_EQ(call.fd, fd);
  EXPECT_EQ(os.open_fakes(), 0);
}

// A closed port's Close makes no syscall at all and raises nothing.
TEST_F(FakeUart, CloseTwiceIsSilent) {
  EXPECT_NO_THROW(port.Close());
  os.Clear();
  EXPECT_NO_THROW(port.Close());
  EXPECT_TRUE(os.calls().empty());
}

// `failing` counts the ioctls made since the fixture's Clear. Ordinals 1 to 3 are the close's DTR
// clear, RTS clear and flush; `error` is the message expected.
struct CloseFailure {
  const char* label;
  int failing;  // which ioctl of the close fails, 1-based
  const char* error;
};

void PrintTo(const CloseFailure& c, std::ostream* out) { *out << c.label; }

class FakeUartCloseFailure : public FakeUart, public testing::WithParamInterface<CloseFailure> {};

// For failing = 3 (the flush), the calls are DTR, RTS, the failing flush, TIOCNXCL, tcgetattr,
// tcsetattr and close. That is 7 calls = failing + 4, of which 4 ioctls = failing + 1. TIOCNXCL
// sits at end()[-4], and c_cflag ends as the fresh device's.
TEST_P(FakeUartCloseFailure, SkipsTheRestReleasesThenRaises) {
  const int failing = GetParam().failing;
  os.fail = [&](const Call& c) { return c.kind == Kind::kIoctl && c.ordinal == failing ? EIO : 0; };
  EXPECT_EQ(ErrorOf([&] { port.Close(); }), GetParam().error);
  EXPECT_FALSE(port.Connected());
  // The rest of the three skipped; the exclusive flag cleared and CLOCAL
  // given back all the same.
  ASSERT_EQ(os.calls().size(), static_cast<size_t>(failing) + 4);
  EXPECT_EQ(os.Count(Kind::kIoctl), failing + 1);
  EXPECT_EQ(os.calls().end()[-4].request, static_cast<unsigned long>(TIOCNXCL));
  EXPECT_EQ(os.calls().end()[-2].kind, Kind::kTcsetattr);
  EXPECT_EQ(os.settings.c_cflag, SyscallRecorder::FreshSettings().c_cflag);
  EXPECT_EQ(os.calls().back().kind, Kind::kClose);
  EXPECT_EQ(os.calls().back().fd, fd);
  EXPECT_EQ(os.open_fakes(), 0);

  os.fail = nullptr;
  os.Clear();
  // The failed close left nothing open: a second Close asks nothing, and the port opens again
  // afterwards.
  EXPECT_NO_THROW(port.Close());  // closed now: nothing happens
  EXPECT_TRUE(os.calls().empty());
  EXPECT_NO_THROW(port.Open());
  EXPECT_TRUE(port.Connected());
}

INSTANTIATE_TEST_SUITE_P(Cases, FakeUartCloseFailure,
                         testing::Values(CloseFailure{"dtr_clear", 1, msg::kEscape},
                                         CloseFailure{"rts_clear", 2, msg::kEscape},
                                         CloseFailure{"flush", 3, msg::kPurge}),
                         [](const testing::TestParamInfo<CloseFailure>& info) {
                           return info.param.label;
                         });

// An EIO from close() itself raises nothing, and the port still reads as disconnected.
TEST_F(FakeUart, FailingCloseOfTheDescriptorItselfIsNotAnError) {
  os.fail = [](const Call& c) { return c.kind == Kind::kClose ? EIO : 0; };
  EXPECT_NO_THROW(port.Close());
  EXPECT_FALSE(port.Connected());
}

// The open reads the settings and makes one write that adds only CLOCAL to c_cflag. The other flag
// words are left as found, and no output line is raised or cleared.
TEST(FakeUartOpen, SetsClocalAloneWhenItIsClear) {
  FakeMachine machine;
  SyscallRecorder os(Mode::kFakeDevice);
  const termios before = os.settings;
  ASSERT_FALSE(before.c_cflag & CLOCAL);
  TBComPort port;
  machine.Configure(port, "ttyUSB0");
  port.Open();
  ASSERT_EQ(os.Count(Kind::kTcsetattr), 1);
  EXPECT_EQ(os.calls().back().kind, Kind::kTcsetattr);
  EXPECT_EQ(static_cast<tcflag_t>(os.calls().back().value), before.c_cflag | CLOCAL);
  EXPECT_EQ(os.settings.c_iflag, before.c_iflag);
  EXPECT_EQ(os.settings.c_oflag, before.c_oflag);
  EXPECT_EQ(os.settings.c_lflag, before.c_lflag);
  EXPECT_EQ(os.CountIoctl(TIOCMBIS) + os.CountIoctl(TIOCMBIC), 0);  // open sets no line

  // This close gives CLOCAL back, so the flag is set on the fake by hand. The next open then finds
  // it already set, reads once and writes nothing.
  port.Close();
  os.settings.c_cflag |= CLOCAL;
  os.Clear();
  port.Open();  // already set: nothing to write
  EXPECT_EQ(os.Count(Kind::kTcgetattr), 1);
  EXPECT_EQ(os.Count(Kind::kTcsetattr), 0);
}

// One close of a port whose CLOCAL was found set or clear. The restoring's read or write may be
// made to fail, and optionally the DTR clear fails too.
struct ClocalCase {
  const char* label;
  bool set_before;              // CLOCAL as the port was found
  std::optional<Kind> failing;  // the call of the close's restoring that fails
  bool with_lines_too;          // and clearing DTR fails first
};

void PrintTo(const ClocalCase& c, std::ostream* out) { *out << c.label; }

class FakeUartClocal : public testing::TestWithParam<ClocalCase> {};

// The next program (a modem tool, a getty) finds CLOCAL as it was before
// the open; only what the open changed is changed back, and a restoring that
// fails neither stops the release nor counts as a failure of the close.
TEST_P(FakeUartClocal, CloseGivesItBackAsFoundAndReleasesWhateverFails) {
  const ClocalCase& c = GetParam();
  FakeMachine machine;
  SyscallRecorder os(Mode::kFakeDevice);
  if (c.set_before) os.settings.c_cflag |= CLOCAL;
  const tcflag_t before = os.settings.c_cflag;
  TBComPort port, other;
  machine.Configure(port, "ttyUSB0");
  machine.Configure(other, "ttyUSB0");
  port.Open();
  // Whatever the flag was, the open leaves CLOCAL set.
  EXPECT_EQ(os.settings.c_cflag, before | CLOCAL);
  os.Clear();
  // Fails every call of the chosen kind. When `with_lines_too` is set, it also fails the TIOCMBIC
  // that clears DTR.
  os.fail = [&](const Call& call) {
    if (c.failing && call.kind == *c.failing) return EIO;
    return c.with_lines_too && call.request == TIOCMBIC && call.value == TIOCM_DTR ? EIO : 0;
  };
  // Only the DTR failure surfaces as an error; a failing read or write of the settings raises
  // nothing. In every case the last call is the descriptor's close.
  EXPECT_EQ(ErrorOf([&] { port.Close(); }), c.with_lines_too ? msg::kEscape : "");
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(os.calls().back().kind, Kind::kClose);
  EXPECT_EQ(os.open_fakes(), 0);
  // The open changed nothing here, so the close neither reads nor writes the settings, and c_cflag
  // is as found.
  if (c.set_before) {
    EXPECT_EQ(os.Count(Kind::kTcgetattr) + os.Count(Kind::kTcsetattr), 0);
    EXPECT_EQ(os.settings.c_cflag, before);
  } else if (!c.failing) {
    ASSERT_EQ(os.Count(Kind::kTcsetattr), 1);
    EXPECT_EQ(os.settings.c_cflag, before);
    // The last call before the descriptor goes: the exclusive flag first.
    EXPECT_EQ(os.calls().end()[-2].kind, Kind::kTcsetattr);
    EXPECT_EQ(os.calls().end()[-4].request, static_cast<unsigned long>(TIOCNXCL));
  } else {
    EXPECT_EQ(os.Count(Kind::kTcsetattr), c.failing == Kind::kTcsetattr);
  }
  os.fail = nullptr;
  EXPECT_NO_THROW(other.Open());
}

// Covers both found states, with and without a line failure, and each half of the restoring
// failing. Only found-clear cases restore, so only they pair with a failing settings call.
INSTANTIATE_TEST_SUITE_P(
    Cases, FakeUartClocal,
    testing::Values(ClocalCase{"found_clear", false, std::nullopt, false},
                    ClocalCase{"found_set", true, std::nullopt, false},
                    ClocalCase{"found_clear_lines_fail", false, std::nullopt, true},
                    ClocalCase{"found_set_lines_fail", true, std::nullopt, true},
                    ClocalCase{"reading_fails", false, Kind::kTcgetattr, false},
                    ClocalCase{"writing_fails", false, Kind::kTcsetattr, false},
                    ClocalCase{"writing_fails_lines_fail", false, Kind::kTcsetattr, true}),
    [](const testing::TestParamInfo<ClocalCase>& info) { return info.param.label; });

// Another program takes the UUCP lock between our look at it and our taking
// it, after CLOCAL was set: the refused open gives the setting back too.
TEST(FakeUartOpen, AnOpenRefusedAfterSettingClocalGivesItBack) {
  // Nothing is failed. Right after the open's first settings write, a lock file for ttyUSB0
  // appears that names the parent process, which is alive and is not this one.
  FakeMachine machine;
  SyscallRecorder os(Mode::kFakeDevice);
  const tcflag_t before = os.settings.c_cflag;
  os.fail = [&](const Call& c) {
    if (c.kind == Kind::kTcsetattr && c.ordinal == 1)
      machine.WriteLock("ttyUSB0", std::to_string(::getppid()) + "\n");
    return 0;
  };
  TBComPort port;
  machine.Configure(port, "ttyUSB0");
  // Seeing the lock taken, the open raises kBusy. It writes the settings a second time to put
  // c_cflag back to `before`, and closes the descriptor last.
  EXPECT_EQ(ErrorOf([&] { port.Open(); }), msg::kBusy);
  EXPECT_FALSE(port.Connected());
  ASSERT_EQ(os.Count(Kind::kTcsetattr), 2);
  EXPECT_EQ(os.settings.c_cflag, before);
  EXPECT_EQ(os.calls().back().kind, Kind::kClose);
  EXPECT_EQ(os.open_fakes(), 0);
}

// Each errno from TIOCMGET refuses the open with the port's own message. The descriptor is freed
// after one TIOCNXCL, and no settings write is made, so there is no CLOCAL to give back.
TEST(FakeUartOpen, ADriverWithoutModemLinesIsRefusedAndReleased) {
  for (const int error : {ENOTTY, EINVAL}) {
    SCOPED_TRACE(error);
    FakeMachine machine;
    SyscallRecorder os(Mode::kFakeDevice);
    os.fail = [&](const Call& c) { return c.request == TIOCMGET ? error : 0; };
    TBComPort port;
    machine.Configure(port, "ttyUSB0");
    EXPECT_EQ(ErrorOf([&] { port.Open(); }),
              "ttyUSB0 opened, but it does not report its modem lines");
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(os.open_fakes(), 0);
    EXPECT_EQ(os.CountIoctl(TIOCNXCL), 1);
    EXPECT_EQ(os.Count(Kind::kTcsetattr), 0);
  }
}

// The adapter pulled out: from some call on, every ioctl fails.
TEST_F(FakeUart, UnpluggedAdapterFailsEachCallAndStaysOpenUntilClosed) {
  // The RTS raise is the first ioctl and goes through; every ioctl after it fails. Errors from
  // SetDTR and ModemStatus leave the port connected. Close raises kEscape from its DTR clear and
  // still frees the descriptor.
  port.SetRTS(true);
  os.fail = [](const Call& c) { return c.kind == Kind::kIoctl && c.ordinal >= 2 ? EIO : 0; };
  EXPECT_EQ(ErrorOf([&] { port.SetDTR(false); }), msg::kEscape);
  EXPECT_EQ(ErrorOf([&] { port.ModemStatus(); }), msg::kModemStatus);
  EXPECT_TRUE(port.Connected());
  EXPECT_EQ(ErrorOf([&] { port.Close(); }), msg::kEscape);
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(os.open_fakes(), 0);
}

// The port on ttyUSB1 goes out of scope while every ioctl fails, yet its descriptor is released:
// one open fake remains, the fixture's.
TEST_F(FakeUart, DestructorReleasesEvenWhenClearingFails) {
  {
    TBComPort other;
    machine.Configure(other, "ttyUSB1");
    other.Open();
    os.fail = [](const Call& c) { return c.kind == Kind::kIoctl ? EIO : 0; };
  }
  EXPECT_EQ(os.open_fakes(), 1);  // only the fixture's port
}

}  // namespace
